// pomwin: the desktop librarian.
#include "win/app.h"

int main(int argc, char** argv) { return RunPomwin(argc, argv); }
