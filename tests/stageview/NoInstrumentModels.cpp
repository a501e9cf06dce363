// Test-only stand-in while the instrument models are not in the library:
// every item adds no triangles, so renders show the venue alone.

#include "editor/stageview/InstrumentModels.h"

namespace velmora
{

void buildInstrumentMesh (TriangleList&, const StageItem&) {}

} // namespace velmora
