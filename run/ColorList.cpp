/*
 * Registers the palette component with the engine; its behaviour is inline in the header.
 */
#include "run/ColorList.h"

INV_REGISTER_COMPONENT(ColorList)
