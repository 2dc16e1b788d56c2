!!VP1.0
# Per-pixel lighting, vertex half. The position goes to clip space through the tracked
# model-view-projection matrix (c[0] to c[3]); the normal goes to eye space through the tracked
# inverse transpose of the model-view matrix (c[4] to c[7]) and on to the fragment program in
# texture coordinate 1, unnormalised (the fragment half normalises it per pixel); texture
# coordinate 0 passes unchanged.
DP4 o[HPOS].x, c[0], v[OPOS];
DP4 o[HPOS].y, c[1], v[OPOS];
DP4 o[HPOS].z, c[2], v[OPOS];
DP4 o[HPOS].w, c[3], v[OPOS];
DP3 o[TEX1].x, c[4], v[NRML];
DP3 o[TEX1].y, c[5], v[NRML];
DP3 o[TEX1].z, c[6], v[NRML];
MOV o[TEX0], v[TEX0];
END
