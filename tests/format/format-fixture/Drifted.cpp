// Returns a plus one; a must be below INT_MAX, as signed overflow is undefined.
int drifted( int a ) { return a+1; }
