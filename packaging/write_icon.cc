// write_icon SIZE PATH: writes pomwin's own icon, the picture its main window carries, as a PNG
// file of SIZE by SIZE pixels for the desktop's icon theme. Run by the build.
#include <cstdio>
#include <cstdlib>

#include "platform/window/icon_file.h"
#include "win/resource_ids.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: write_icon SIZE PATH\n", stderr);
    return 2;
  }
  RegisterPomwinResources();
  if (!WriteIconPng(kIconLibrary, std::atoi(argv[1]), argv[2])) {
    std::fprintf(stderr, "write_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
