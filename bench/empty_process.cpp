// empty_process ARGUMENT...: does nothing. Built and linked like the tool, it
// shows what starting and ending a process costs on the machine, the part of
// a one-file run that no program can avoid.

int main() { return 0; }
