// Mibwire: SNMP session exports (see include/Mibwire.h once it exists).
