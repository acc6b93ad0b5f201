// Entry of the desktop executable `tallyvane`.

#include "app/run.h"

int main(int argc, char** argv) { return tallyvane::desktop::host_main(argc, argv); }
