// Command, control and icon IDs shared by the resource script and the program.
#pragma once

#define IDM_EXIT 100  // File > Exit
#define IDI_APP 200   // the icon group the shell shows for the program file
#define IDC_LOG 500   // the log pane
