// The player cars of the sample data tree, labelled: each kind's model set (plcar_xmt_writer.h)
// with its body painted in a colour of the kind's own and the kind's number written on it in the
// body colour's paint, so that a screenshot tells which car, and which body colour, is shown.
#pragma once

#include "testsupport/plcar_xmt_writer.h"

namespace testsupport {

// The ground colour of kind 0 to 9's body (all ten apart in hue).
PlCarRgb SampleCarLabelColour(int kind);
// Kind 0 to 9's model set with its labelled paints.
XmtModelSet LabelledPlCarModelSet(int kind);

}  // namespace testsupport
