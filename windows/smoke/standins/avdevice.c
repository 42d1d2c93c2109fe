/* Stand-in for libavdevice on the smoke run: registering the input devices, which Registrator
 * does before anything can be opened. */
#include <libavdevice/avdevice.h>

#include <stdio.h>

void avdevice_register_all(void)
{
    fputs("stand-in avdevice: input devices registered\n", stderr);
}
