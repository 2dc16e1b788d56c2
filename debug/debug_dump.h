// Debug dumps for a development machine: the frame buffer or a pixel buffer as a Windows bitmap,
// block-compressed texture data as a DirectDraw Surface file. Little-endian files; the bitmap
// writers print "====> file [path] open" and "=====> file write done!" around a successful write.
//
// Bitmap layout: the 14-byte file header and the 40-byte information header, then bottom-up rows
// each padded to a multiple of four bytes (the game's screen widths need no padding).
#pragma once

// The frame-buffer rectangle with its lower left corner at (x, y), read from the current read
// buffer, as a 24-bit bitmap. 1 when written; 0 (nothing written) for a null path, an empty or
// oversized rectangle, no memory or no file.
int _debug_screenShot(const char* path, int x, int y, int width, int height);
// A caller's bottom-up pixel buffer (rows unpadded). At 24 bits the buffer holds 4 bytes a pixel
// and the fourth is dropped; at other depths it is written as given. 1 when written, else 0.
int _debug_outputBitmap(const char* path, int width, int height, int bits, unsigned char* pixels);
// DXT data of ((width + 3) / 4) x ((height + 3) / 4) blocks behind a 128-byte header: format code
// 12 "DXT1" (8-byte blocks), 14 "DXT3", anything else "DXT5" (16-byte blocks). 0 when written;
// -1, with a line naming the path, when nothing or not everything could be written.
int _debug_outputDDS(const char* path, int width, int height, int format, unsigned char* data);
