/*
 * Registers the palette's colours for field reflection under the name "colorList".
 */
#include "run/ColorList.h"

#include "platform/core/FieldReflection.h"

void ColorList::describe(inv::ComponentTypeBuilder<ColorList>& type) { type.field("colorList", &ColorList::colorList); }
