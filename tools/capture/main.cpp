/*
 * The exit status is RunTool's result as returned through FinishStandardOutput.
 */
#include "Hosting/Application.h"
#include "Output/StandardOutput.h"

int main(int argc, char** argv)
{
    return Kestrix::Capture::FinishStandardOutput(Kestrix::Capture::RunTool(argc, argv));
}
