// QKSLOT: the slot control plug-in's exports are added here.
