// The Windows endings the console itself sends (Ctrl-C, Ctrl-Break, a
// closed console), shared by the Windows files alone.
#ifndef DORVANEL_PLATFORM_ENDING_WINDOWS_H_
#define DORVANEL_PLATFORM_ENDING_WINDOWS_H_

// Installs the console control handler, once: from then on Ctrl-C and
// Ctrl-Break end the run with STATUS_CONTROL_C_EXIT, whatever it is doing
// (the system's own handler might end it with status 0).
void catch_console_endings();

#endif  // DORVANEL_PLATFORM_ENDING_WINDOWS_H_
