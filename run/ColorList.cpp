#include "run/ColorList.h"

