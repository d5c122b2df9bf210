#pragma once
// The wireless weather sensors on 433.92 MHz: the pulse slicer (sensors/slicer.h), the four
// sensor decoders and their readings (sensors/decoders.h), the table of heard sensors
// (sensors/heard.h), the user's sensor names and their file (sensors/names.h), and every text
// about a sensor (sensors/texts.h).
#include "src/sensors/sensors/decoders.h"
#include "src/sensors/sensors/heard.h"
#include "src/sensors/sensors/names.h"
#include "src/sensors/sensors/slicer.h"
#include "src/sensors/sensors/texts.h"
