// A conversion that may change the value: the project's warnings must make it an error.
int Truncated(double value) { return value; }
