// Resource numbers shared by the resource script and the program.
#pragma once

#define IDI_WAKTORIA 1
#define IDI_SMILE 2
#define IDI_SAD 3
#define IDR_PICTURE 100
