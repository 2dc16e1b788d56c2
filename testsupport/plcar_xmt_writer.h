// The player cars' model sets for fixtures and the sample data tree: for each car kind the set
// GetPlCarXmtset names, holding every part the kind's model record names at the record's object
// numbers. Each part is a box in a colour of its own, lit only by its emissive colour, so a
// picture shows which parts were drawn; the body is lit by the scene's lights and painted through
// the kind's texture-change table (texture 0 as modelled, texture c for body colour c).
//
//   XmtModelSet car = PlCarModelSet(2);
//   host.LoadModelSet(GetPlCarXmtset(2), car);
//   PlCarRgb red = PlCarPartColour(kPlCarRearBrake);
//
// The shapes, in the car's frame (x right, y up, front towards -z): the body a box 1.4 wide from
// y 0.35 to 1.1 and z -2.0 to 2.2; lamps stand proud of it (head lamps at the front, z -2.05 to
// -2.15; rear lamps 0 to 2 as two boxes at the back, z 2.2 to 2.3, x +-0.6, y 0.65 to 0.85; the
// flash lamp one box between them, y 0.95 to 1.05); wheels 0.24 wide and 0.62 high, outside
// the body seen from above; a retractable unit lies on the bonnet at its hinge and rises towards
// the front; the drop shadow is 2.6 x 5.6 round the car.
#pragma once

#include <cstdint>

#include "testsupport/xmt_writer.h"

namespace testsupport {

struct PlCarRgb {
  uint8_t r, g, b;
};

enum PlCarPart : int {
  kPlCarCockpit,
  kPlCarDoor,
  kPlCarUnderBody,
  kPlCarSteering,
  kPlCarLever,
  kPlCarHeadLamp,
  kPlCarRetractable,
  kPlCarRearOff,      // rear lamp 0
  kPlCarRearTail,     // rear lamp 1
  kPlCarRearBrake,    // rear lamp 2
  kPlCarRearFlash,    // rear lamp 3
  kPlCarTyre,
  kPlCarCaliper,
  kPlCarDisc,
  kPlCarDiscHard,
  kPlCarBrakePart,    // object 27 of kind 5's set
  kPlCarParts
};

// The emissive colour of a part.
PlCarRgb PlCarPartColour(PlCarPart part);
// The colour of paint texture c (0 the body as modelled, 1 to 8 the body colours).
PlCarRgb PlCarPaint(int colour);
// The model set of car kind 0 to 9.
XmtModelSet PlCarModelSet(int kind);

}  // namespace testsupport
