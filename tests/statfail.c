/* A preloaded stand-in for stat(2) that fails with ENOENT for paths ending in
   the text of ZARVO_E2E_STAT_FAIL, so a test can make the statistics step fail
   after the program has written its file. Other calls go to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int stat(const char* restrict path, struct stat* restrict buf) {
  static int (*real)(const char*, struct stat*) = NULL;
  if (real == NULL) real = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "stat");
  const char* suffix = getenv("ZARVO_E2E_STAT_FAIL");
  if (suffix != NULL && *suffix != '\0') {
    size_t n = strlen(path), m = strlen(suffix);
    if (n >= m && strcmp(path + n - m, suffix) == 0) {
      errno = ENOENT;
      return -1;
    }
  }
  return real(path, buf);
}
