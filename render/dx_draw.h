// Model draw queues and culling: the start-up of the draw path and the detail-culling level.
#pragma once

// Start-up render state and draw queues; called once by InitDirectX.
void InitRender();
// The current detail-culling level (7 after start-up) and its reader.
void SetDetailCulling(int level);
int GetDetailCulling();
