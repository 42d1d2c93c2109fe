/* Where every generated stub of a stand-in DLL lands: the smoke run reached a dependency call it
 * was not meant to make, so it ends at once with the name, rather than running on with a made-up
 * answer. */
#include <windows.h>

#include <stdio.h>

void kestrix_standin_unexpected(const char* name)
{
    fprintf(stderr, "stand-in: unexpected call of %s\n", name);
    fflush(stderr);
    ExitProcess(3);
}
