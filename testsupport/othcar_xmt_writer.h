// The other cars' model sets for fixtures and the sample data tree: the traffic set 14 and the
// rival set 324 holding every part the car-model table's display records name, at the records'
// object numbers; the figure sets 188, 200 and 201 of drivers and passengers; the heart mode's
// quest figure, band and heart in the effects set 87.
//
// Every part but the bodies is a box (or a flat strip) in a colour of its own, lit only by its
// emissive colour, so a picture shows which parts were drawn. The bodies and trailer bodies are
// lit by the scene's lights and painted through texture 0 of their set, which the kind's
// texture-change list replaces by texture c for colour c (OthcarPaint). Bodies are boxes whose
// faces are cut into n x n squares, n falling with the level of detail, so the table's polygon
// counts are the models' own (OthcarBodyTriangles).
//
//   host.LoadModelSet(14, TrafficModelSet());
//   host.LoadModelSet(324, RivalModelSet());
//   for (int set : {188, 200, 201}) host.LoadModelSet(set, FigureModelSet(set));
//   XmtModelSet fx = EffectsModelSet(); AddQuestObjects(&fx); host.Start(fx);
//
// Shapes, in the car's frame (x right, y up, front towards -z): the body fills the kind's first
// collision box from y 0.35 up; head lamps stand proud of the front at x +-0.5, y 0.7 (z front +
// 0.05); the passing lamp between them at y 0.95; tail and brake lamps stand proud of the back at
// x +-0.5, y 0.7; indicators at the four corners of the body at y 0.5 (left at -x, right at +x),
// 0.1 outside the box; wheels 0.24 wide and a tyre diameter high, outside the body seen from
// above; the figures a box 0.44 wide and deep from 0.2 below their seat to 1.0 above. A trailer fills its collision box in
// the trailer's frame (from z -1.2 to the box's far end along -z), with its tail and brake lamps
// at its far end.
#pragma once

#include <cstdint>

#include "testsupport/xmt_writer.h"

namespace testsupport {

struct OthcarRgb {
  uint8_t r, g, b;
};

enum OthcarPart : int {
  kOthcarHeadLamp,
  kOthcarTailOff,
  kOthcarTailOn,
  kOthcarBrake,
  kOthcarPassing,
  kOthcarWinker,
  kOthcarTyre,
  kOthcarExtra,
  kOthcarQuestFigure,       // object 36 of set 87
  kOthcarQuestFigureCrash,  // object 37
  kOthcarBand,              // object 44
  kOthcarHeart,             // object 39
  kOthcarParts
};

constexpr int kTrafficModelSet = 14;
constexpr int kRivalModelSet = 324;
constexpr int kFigureModelSet = 188;
constexpr int kGalModelSet1 = 200;
constexpr int kGalModelSet2 = 201;

// The emissive colour of a part.
OthcarRgb OthcarPartColour(OthcarPart part);
// The colour of a figure object: the driver and passenger type 0 in set 188, passenger types 1
// and 2 in sets 200 and 201 (objects 0 to 7; black for others).
OthcarRgb OthcarFigureColour(int set, int object);
// The colour of paint texture c of the traffic set (0 the body as modelled, 1 to 11).
OthcarRgb OthcarPaint(int colour);
// The triangles of the body (with its trailer body) of a kind at a level of detail, and of its
// head lamps: what the car-model table's polygon counts hold.
int OthcarBodyTriangles(int kind, int level);
int OthcarHeadLampTriangles(int kind);

XmtModelSet TrafficModelSet();
XmtModelSet RivalModelSet();
XmtModelSet FigureModelSet(int set);
// Puts the quest figure (36, 37) into the effects set; AddQuestObjects the heart (39) and the
// band (44) as well, in place of the course objects' billboard and moving sign stand-ins (the
// sample data tree keeps those: its course objects use them).
void AddQuestFigure(XmtModelSet* effects);
void AddQuestObjects(XmtModelSet* effects);

}  // namespace testsupport
