// Written against the tree's format on purpose: the format check must name this file.
int  Misformatted( int a ){return a;}
