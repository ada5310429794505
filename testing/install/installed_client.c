/* A program outside the suite's build: it sees only the installed public headers and libraries,
 * found through pkg-config. Built as C and as C++ by installed_headers_test.sh. */
#include <pkg.h>
#include <stdio.h>
#include <string.h>
#include <tesslink.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: installed_client <missing package path>\n");
    return 2;
  }
  /* A package that cannot be opened: code 2 with its constant message. */
  if (PKG_UnPack(argv[1], "/nonexistent-folder", 0) != 0 || PKG_GetLastErrorCode() != 2 ||
      strcmp(PKG_GetLastErrorMsg(), "Open File Error!") != 0) {
    fprintf(stderr, "PKG_UnPack: code %d, \"%s\"\n", (int)PKG_GetLastErrorCode(),
            PKG_GetLastErrorMsg());
    return 1;
  }
  /* Not a dotted address: no connection is tried, the server counts as unreachable. */
  if (Is_QRV_SERVER_Running("not an address") != 0) {
    fprintf(stderr, "Is_QRV_SERVER_Running accepted a bad address\n");
    return 1;
  }
  if (QRV_CLIENT_KickOutUser("not an address", 1) != -12) {
    fprintf(stderr, "QRV_CLIENT_KickOutUser: expected transport code -12\n");
    return 1;
  }
  printf("installed libraries answer\n");
  return 0;
}
