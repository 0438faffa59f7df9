// ZTSum: upgrade and monitor exports (see include/ZTSum.h once it exists).
