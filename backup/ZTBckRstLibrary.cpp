// ZTBckRst: backup and restore exports (see include/ZTBckRst.h once it exists).
