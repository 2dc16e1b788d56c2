// The selection screens' shared state: the section table, the animation handles, the operation
// guide, the background request, the music fade and the steering state.
//
//  1. the section table
//  2. animation handles
//  3. screen state
//  4. the screens' common parts
//  5. background and guide
//  6. steering input
//  7. list cursor
//  8. music preview, credit lines, voices, arrows
#include "select/sel_common.h"

#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. The section table
// ---------------------------------------------------------------------------------------------

namespace {

// Packs an animation id as set in the high 16 bits and number in the low 16, so Ani(46, 84) is 46
// * 65536 + 84 = 3014740. The number must stay below 65536, or it would carry into the set. No
// filled row can pack to 0, which is why the play functions can use id 0 as the mark of an empty
// row.
constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

}  // namespace

// Rows marked * have frames of our own choosing, inside the one-second animations of the sample
// data's sets; every other filled row is as the screens define it. Rows {0, 0, 0} play nothing.
const sel_section_t sprani_section[kSelSections] = {
    {0, 0, 0},  // 0
    {0, 0, 0},  // 1
    {0, 0, 0},  // 2
    {Ani(46, 84), 0, 29},  // 3 *
    {0, 0, 0},  // 4
    {0, 0, 0},  // 5
    {0, 0, 0},  // 6
    {0, 0, 0},  // 7
    {0, 0, 0},  // 8
    {Ani(46, 84), 30, 59},  // 9 *
    {0, 0, 0},  // 10
    {0, 0, 0},  // 11
    {0, 0, 0},  // 12
    {0, 0, 0},  // 13
    {0, 0, 0},  // 14
    {Ani(46, 84), 0, 29},  // 15 *
    {0, 0, 0},  // 16
    {0, 0, 0},  // 17
    {0, 0, 0},  // 18
    {0, 0, 0},  // 19
    {0, 0, 0},  // 20
    {Ani(46, 84), 30, 59},  // 21 *
    {0, 0, 0},  // 22
    {0, 0, 0},  // 23
    {Ani(46, 81), 1, 30},  // 24
    {Ani(46, 81), 31, 150},  // 25
    {Ani(46, 81), 151, 180},  // 26
    {Ani(46, 82), 1, 30},  // 27
    {Ani(46, 82), 31, 150},  // 28
    {Ani(46, 82), 151, 180},  // 29
    {Ani(46, 83), 1, 30},  // 30
    {Ani(46, 83), 31, 150},  // 31
    {Ani(46, 83), 151, 180},  // 32
    {Ani(69, 16), 1, 30},  // 33
    {Ani(69, 16), 31, 150},  // 34
    {Ani(69, 16), 151, 180},  // 35
    {Ani(46, 23), 0, 89},  // 36
    {Ani(46, 23), 0, 1},  // 37 *
    {Ani(46, 23), 2, 3},  // 38 *
    {Ani(46, 23), 4, 5},  // 39 *
    {Ani(46, 23), 6, 7},  // 40 *
    {Ani(46, 23), 8, 9},  // 41 *
    {Ani(46, 23), 10, 11},  // 42 *
    {Ani(46, 23), 12, 13},  // 43 *
    {Ani(46, 23), 14, 15},  // 44 *
    {Ani(46, 23), 16, 17},  // 45 *
    {Ani(46, 23), 18, 19},  // 46 *
    {Ani(46, 23), 20, 21},  // 47 *
    {Ani(46, 23), 22, 23},  // 48 *
    {Ani(46, 23), 24, 25},  // 49 *
    {Ani(46, 23), 26, 27},  // 50 *
    {Ani(46, 23), 28, 29},  // 51 *
    {Ani(46, 23), 30, 31},  // 52 *
    {Ani(46, 23), 32, 33},  // 53 *
    {Ani(46, 23), 34, 35},  // 54 *
    {Ani(46, 23), 36, 37},  // 55 *
    {Ani(46, 23), 38, 39},  // 56 *
    {Ani(46, 23), 40, 41},  // 57 *
    {Ani(46, 23), 42, 43},  // 58 *
    {Ani(46, 23), 44, 45},  // 59 *
    {Ani(46, 23), 46, 47},  // 60 *
    {Ani(46, 23), 48, 49},  // 61 *
    {Ani(46, 23), 50, 51},  // 62 *
    {Ani(46, 23), 52, 53},  // 63 *
    {Ani(46, 23), 54, 55},  // 64 *
    {Ani(46, 23), 56, 57},  // 65 *
    {Ani(46, 23), 58, 59},  // 66 *
    {Ani(46, 26), 0, 5},  // 67 *
    {Ani(46, 26), 6, 11},  // 68 *
    {Ani(46, 26), 12, 17},  // 69 *
    {Ani(46, 26), 18, 23},  // 70 *
    {Ani(46, 26), 24, 29},  // 71 *
    {Ani(46, 26), 30, 35},  // 72 *
    {Ani(46, 26), 36, 41},  // 73 *
    {Ani(46, 26), 42, 47},  // 74 *
    {Ani(46, 26), 48, 53},  // 75 *
    {Ani(46, 26), 54, 59},  // 76 *
    {Ani(46, 26), 0, 5},  // 77 *
    {Ani(46, 26), 6, 11},  // 78 *
    {Ani(46, 26), 12, 17},  // 79 *
    {Ani(46, 26), 18, 23},  // 80 *
    {Ani(46, 26), 24, 29},  // 81 *
    {Ani(46, 26), 30, 35},  // 82 *
    {Ani(46, 26), 36, 41},  // 83 *
    {Ani(46, 26), 42, 47},  // 84 *
    {Ani(46, 26), 48, 53},  // 85 *
    {Ani(46, 26), 54, 59},  // 86 *
    {0, 0, 0},  // 87
    {0, 0, 0},  // 88
    {0, 0, 0},  // 89
    {0, 0, 0},  // 90
    {0, 0, 0},  // 91
    {0, 0, 0},  // 92
    {0, 0, 0},  // 93
    {0, 0, 0},  // 94
    {0, 0, 0},  // 95
    {0, 0, 0},  // 96
    {0, 0, 0},  // 97
    {0, 0, 0},  // 98
    {0, 0, 0},  // 99
    {0, 0, 0},  // 100
    {0, 0, 0},  // 101
    {0, 0, 0},  // 102
    {0, 0, 0},  // 103
    {0, 0, 0},  // 104
    {0, 0, 0},  // 105
    {0, 0, 0},  // 106
    {0, 0, 0},  // 107
    {0, 0, 0},  // 108
    {0, 0, 0},  // 109
    {0, 0, 0},  // 110
    {Ani(46, 79), 0, 14},  // 111
    {Ani(46, 79), 15, 29},  // 112
    {Ani(46, 79), 105, 120},  // 113
    {Ani(46, 79), 30, 89},  // 114
    {Ani(46, 79), 120, 179},  // 115
    {Ani(46, 79), 30, 59},  // 116 *
    {Ani(46, 79), 180, 209},  // 117
    {Ani(46, 79), 210, 239},  // 118
    {0, 0, 0},  // 119
    {0, 0, 0},  // 120
    {0, 0, 0},  // 121
    {0, 0, 0},  // 122
    {0, 0, 0},  // 123
    {0, 0, 0},  // 124
    {0, 0, 0},  // 125
    {0, 0, 0},  // 126
    {0, 0, 0},  // 127
    {0, 0, 0},  // 128
    {0, 0, 0},  // 129
    {0, 0, 0},  // 130
    {0, 0, 0},  // 131
    {0, 0, 0},  // 132
    {0, 0, 0},  // 133
    {0, 0, 0},  // 134
    {0, 0, 0},  // 135
    {0, 0, 0},  // 136
    {0, 0, 0},  // 137
    {0, 0, 0},  // 138
    {0, 0, 0},  // 139
    {0, 0, 0},  // 140
    {0, 0, 0},  // 141
    {0, 0, 0},  // 142
    {0, 0, 0},  // 143
    {0, 0, 0},  // 144
    {0, 0, 0},  // 145
    {0, 0, 0},  // 146
    {0, 0, 0},  // 147
    {Ani(69, 15), 0, 14},  // 148
    {Ani(69, 15), 15, 74},  // 149
    {Ani(69, 15), 226, 256},  // 150
    {Ani(69, 15), 195, 225},  // 151
    {Ani(69, 9), 0, 5},  // 152 *
    {Ani(69, 9), 6, 11},  // 153 *
    {Ani(69, 9), 12, 17},  // 154 *
    {Ani(69, 9), 18, 29},  // 155 *
    {Ani(69, 9), 30, 41},  // 156 *
    {Ani(69, 9), 42, 47},  // 157 *
    {Ani(69, 9), 48, 53},  // 158 *
    {Ani(69, 9), 54, 59},  // 159 *
    {Ani(69, 9), 55, 60},  // 160 *
    {Ani(69, 14), 0, 5},  // 161 *
    {Ani(69, 14), 6, 11},  // 162 *
    {Ani(69, 14), 12, 17},  // 163 *
    {Ani(69, 14), 18, 29},  // 164 *
    {Ani(69, 14), 30, 41},  // 165 *
    {Ani(69, 14), 42, 47},  // 166 *
    {Ani(69, 14), 48, 53},  // 167 *
    {Ani(69, 14), 54, 59},  // 168 *
    {Ani(69, 14), 55, 60},  // 169 *
    {Ani(69, 10), 0, 5},  // 170 *
    {Ani(69, 10), 6, 11},  // 171 *
    {Ani(69, 10), 12, 17},  // 172 *
    {Ani(69, 10), 18, 29},  // 173 *
    {Ani(69, 10), 30, 41},  // 174 *
    {Ani(69, 10), 42, 47},  // 175 *
    {Ani(69, 10), 48, 53},  // 176 *
    {Ani(69, 10), 54, 59},  // 177 *
    {Ani(69, 10), 55, 60},  // 178 *
    {Ani(69, 11), 0, 5},  // 179 *
    {Ani(69, 11), 6, 11},  // 180 *
    {Ani(69, 11), 12, 17},  // 181 *
    {Ani(69, 11), 18, 29},  // 182 *
    {Ani(69, 11), 30, 41},  // 183 *
    {Ani(69, 11), 42, 47},  // 184 *
    {Ani(69, 11), 48, 53},  // 185 *
    {Ani(69, 11), 54, 59},  // 186 *
    {Ani(69, 11), 55, 60},  // 187 *
    {Ani(69, 12), 0, 19},  // 188 *
    {Ani(69, 12), 20, 39},  // 189 *
    {Ani(69, 12), 40, 59},  // 190 *
    {Ani(69, 13), 0, 19},  // 191 *
    {Ani(69, 13), 20, 39},  // 192 *
    {Ani(69, 13), 40, 59},  // 193 *
    {0, 0, 0},  // 194
    {Ani(46, 24), 0, 1},  // 195 *
    {Ani(46, 24), 2, 3},  // 196 *
    {Ani(46, 24), 4, 5},  // 197 *
    {Ani(46, 24), 6, 7},  // 198 *
    {Ani(46, 24), 8, 9},  // 199 *
    {Ani(46, 24), 10, 11},  // 200 *
    {Ani(46, 24), 12, 13},  // 201 *
    {Ani(46, 24), 14, 15},  // 202 *
    {Ani(46, 24), 16, 17},  // 203 *
    {Ani(46, 24), 18, 19},  // 204 *
    {Ani(46, 24), 20, 21},  // 205 *
    {Ani(46, 24), 22, 23},  // 206 *
    {Ani(46, 24), 24, 25},  // 207 *
    {Ani(46, 24), 26, 27},  // 208 *
    {Ani(46, 24), 28, 29},  // 209 *
    {Ani(46, 24), 30, 31},  // 210 *
    {Ani(46, 24), 32, 33},  // 211 *
    {Ani(46, 24), 34, 35},  // 212 *
    {Ani(46, 24), 36, 37},  // 213 *
    {Ani(46, 24), 38, 39},  // 214 *
    {Ani(46, 24), 40, 41},  // 215 *
    {Ani(46, 24), 42, 43},  // 216 *
    {Ani(46, 24), 44, 45},  // 217 *
    {Ani(46, 24), 46, 47},  // 218 *
    {Ani(46, 24), 48, 49},  // 219 *
    {Ani(46, 24), 50, 51},  // 220 *
    {Ani(46, 24), 52, 53},  // 221 *
    {Ani(46, 24), 54, 55},  // 222 *
    {Ani(46, 24), 56, 57},  // 223 *
    {Ani(46, 24), 58, 59},  // 224 *
    {0, 0, 0},  // 225
    {Ani(46, 85), 0, 11},  // 226 *
    {Ani(46, 85), 12, 23},  // 227 *
    {Ani(46, 85), 24, 35},  // 228 *
    {Ani(46, 85), 36, 47},  // 229 *
    {Ani(46, 85), 48, 59},  // 230 *
    {0, 0, 0},  // 231
    {0, 0, 0},  // 232
    {0, 0, 0},  // 233
    {0, 0, 0},  // 234
    {0, 0, 0},  // 235
    {0, 0, 0},  // 236
    {0, 0, 0},  // 237
    {0, 0, 0},  // 238
    {0, 0, 0},  // 239
    {Ani(46, 26), 0, 29},  // 240
    {Ani(46, 26), 30, 89},  // 241
    {Ani(46, 26), 90, 149},  // 242
    {Ani(46, 26), 0, 14},  // 243 *
    {Ani(46, 26), 15, 29},  // 244 *
    {Ani(46, 26), 30, 44},  // 245 *
    {Ani(46, 26), 45, 59},  // 246 *
    {Ani(46, 26), 0, 89},  // 247
    {Ani(46, 26), 0, 89},  // 248
    {Ani(46, 76), 0, 10},  // 249 *
    {Ani(46, 76), 2, 12},  // 250 *
    {Ani(46, 76), 4, 14},  // 251 *
    {Ani(46, 76), 6, 16},  // 252 *
    {Ani(46, 76), 8, 18},  // 253 *
    {Ani(46, 76), 10, 20},  // 254 *
    {Ani(46, 76), 12, 22},  // 255 *
    {Ani(46, 76), 14, 24},  // 256 *
    {Ani(46, 76), 16, 26},  // 257 *
    {Ani(46, 76), 18, 28},  // 258 *
    {Ani(46, 76), 20, 30},  // 259 *
    {Ani(46, 76), 22, 32},  // 260 *
    {Ani(46, 76), 24, 34},  // 261 *
    {Ani(46, 76), 26, 36},  // 262 *
    {Ani(46, 76), 28, 38},  // 263 *
    {Ani(46, 76), 30, 40},  // 264 *
    {Ani(46, 76), 32, 42},  // 265 *
    {Ani(46, 76), 34, 44},  // 266 *
    {Ani(46, 76), 36, 46},  // 267 *
    {Ani(46, 76), 38, 48},  // 268 *
    {Ani(46, 76), 40, 50},  // 269 *
    {Ani(46, 76), 42, 52},  // 270 *
    {Ani(46, 76), 44, 54},  // 271 *
    {Ani(46, 76), 46, 56},  // 272 *
    {Ani(46, 76), 48, 58},  // 273 *
    {Ani(46, 76), 0, 10},  // 274 *
    {Ani(46, 76), 2, 12},  // 275 *
    {Ani(46, 76), 4, 14},  // 276 *
    {Ani(46, 76), 6, 16},  // 277 *
    {Ani(46, 76), 8, 18},  // 278 *
    {Ani(46, 76), 10, 20},  // 279 *
    {Ani(46, 76), 12, 22},  // 280 *
    {Ani(46, 76), 14, 24},  // 281 *
    {Ani(46, 76), 16, 26},  // 282 *
    {Ani(46, 76), 18, 28},  // 283 *
    {Ani(46, 76), 20, 30},  // 284 *
    {Ani(46, 76), 22, 32},  // 285 *
    {Ani(46, 76), 24, 34},  // 286 *
    {Ani(46, 76), 26, 36},  // 287 *
    {Ani(46, 76), 28, 38},  // 288 *
    {0, 0, 0},  // 289
    {0, 0, 0},  // 290
    {Ani(46, 91), 0, 79},  // 291
    {Ani(46, 91), 80, 89},  // 292
    {Ani(46, 92), 0, 79},  // 293
    {Ani(46, 92), 80, 89},  // 294
    {Ani(46, 93), 0, 79},  // 295
    {Ani(46, 93), 80, 89},  // 296
    {Ani(46, 94), 0, 79},  // 297
    {Ani(46, 94), 80, 89},  // 298
    {Ani(46, 95), 0, 79},  // 299
    {Ani(46, 95), 80, 89},  // 300
    {Ani(46, 43), 0, 9},  // 301 *
    {Ani(46, 43), 10, 29},  // 302 *
    {Ani(46, 43), 30, 49},  // 303 *
    {Ani(46, 43), 20, 40},  // 304 *
    {Ani(46, 43), 50, 55},  // 305 *
    {Ani(46, 43), 55, 60},  // 306 *
    {Ani(46, 44), 0, 9},  // 307 *
    {Ani(46, 44), 10, 29},  // 308 *
    {Ani(46, 44), 30, 49},  // 309 *
    {Ani(46, 44), 20, 40},  // 310 *
    {Ani(46, 44), 50, 55},  // 311 *
    {Ani(46, 44), 55, 60},  // 312 *
    {0, 0, 0},  // 313
    {Ani(46, 34), 60, 71},  // 314 *
    {Ani(46, 34), 60, 65},  // 315 *
    {Ani(46, 34), 66, 71},  // 316 *
    {Ani(46, 34), 72, 83},  // 317 *
    {Ani(46, 34), 72, 77},  // 318 *
    {Ani(46, 34), 78, 83},  // 319 *
    {Ani(46, 34), 84, 95},  // 320 *
    {Ani(46, 34), 84, 89},  // 321 *
    {Ani(46, 34), 90, 95},  // 322 *
    {Ani(46, 34), 96, 107},  // 323 *
    {Ani(46, 34), 96, 101},  // 324 *
    {Ani(46, 34), 102, 107},  // 325 *
    {Ani(46, 34), 108, 119},  // 326 *
    {Ani(46, 34), 108, 113},  // 327 *
    {Ani(46, 34), 114, 119},  // 328 *
    {0, 0, 0},  // 329
    {Ani(46, 34), 60, 71},  // 330 *
    {Ani(46, 34), 60, 65},  // 331 *
    {Ani(46, 34), 66, 71},  // 332 *
    {Ani(46, 34), 72, 83},  // 333 *
    {Ani(46, 34), 72, 77},  // 334 *
    {Ani(46, 34), 78, 83},  // 335 *
    {Ani(46, 34), 84, 95},  // 336 *
    {Ani(46, 34), 84, 89},  // 337 *
    {Ani(46, 34), 90, 95},  // 338 *
    {Ani(46, 34), 96, 107},  // 339 *
    {Ani(46, 34), 96, 101},  // 340 *
    {Ani(46, 34), 102, 107},  // 341 *
    {Ani(46, 34), 108, 119},  // 342 *
    {Ani(46, 34), 108, 113},  // 343 *
    {Ani(46, 34), 114, 119},  // 344 *
    {Ani(46, 34), 60, 71},  // 345 *
    {Ani(46, 34), 72, 83},  // 346 *
    {Ani(46, 34), 84, 95},  // 347 *
    {Ani(46, 34), 96, 107},  // 348 *
    {Ani(46, 34), 108, 119},  // 349 *
    {Ani(46, 34), 121, 131},  // 350 *
    {Ani(46, 34), 60, 71},  // 351 *
    {Ani(46, 34), 72, 83},  // 352 *
    {Ani(46, 34), 84, 95},  // 353 *
    {Ani(46, 34), 96, 107},  // 354 *
    {Ani(46, 34), 108, 119},  // 355 *
    {Ani(46, 34), 121, 131},  // 356 *
    {Ani(46, 39), 0, 59},  // 357 *
    {Ani(46, 39), 0, 2},  // 358 *
    {Ani(46, 39), 3, 6},  // 359 *
    {Ani(46, 39), 0, 6},  // 360 *
    {Ani(46, 39), 7, 9},  // 361 *
    {Ani(46, 39), 10, 13},  // 362 *
    {Ani(46, 39), 7, 13},  // 363 *
    {Ani(46, 39), 14, 16},  // 364 *
    {Ani(46, 39), 17, 20},  // 365 *
    {Ani(46, 39), 14, 20},  // 366 *
    {Ani(46, 39), 21, 23},  // 367 *
    {Ani(46, 39), 24, 27},  // 368 *
    {Ani(46, 39), 21, 27},  // 369 *
    {Ani(46, 39), 28, 30},  // 370 *
    {Ani(46, 39), 31, 34},  // 371 *
    {Ani(46, 39), 28, 34},  // 372 *
    {Ani(46, 39), 35, 37},  // 373 *
    {Ani(46, 39), 38, 41},  // 374 *
    {Ani(46, 39), 35, 41},  // 375 *
    {Ani(46, 39), 42, 44},  // 376 *
    {Ani(46, 39), 45, 48},  // 377 *
    {Ani(46, 39), 42, 48},  // 378 *
    {Ani(46, 39), 49, 51},  // 379 *
    {Ani(46, 39), 52, 55},  // 380 *
    {Ani(46, 39), 49, 55},  // 381 *
    {Ani(46, 39), 0, 2},  // 382 *
    {Ani(46, 39), 3, 6},  // 383 *
    {Ani(46, 39), 0, 6},  // 384 *
    {Ani(46, 39), 7, 9},  // 385 *
    {Ani(46, 39), 10, 13},  // 386 *
    {Ani(46, 39), 7, 13},  // 387 *
    {Ani(46, 39), 14, 16},  // 388 *
    {Ani(46, 39), 17, 20},  // 389 *
    {Ani(46, 39), 14, 20},  // 390 *
    {Ani(46, 39), 21, 23},  // 391 *
    {Ani(46, 39), 24, 27},  // 392 *
    {Ani(46, 39), 21, 27},  // 393 *
    {Ani(46, 39), 28, 30},  // 394 *
    {Ani(46, 39), 31, 34},  // 395 *
    {Ani(46, 39), 28, 34},  // 396 *
    {Ani(46, 39), 35, 37},  // 397 *
    {Ani(46, 39), 38, 41},  // 398 *
    {Ani(46, 39), 35, 41},  // 399 *
    {Ani(46, 39), 42, 44},  // 400 *
    {Ani(46, 39), 45, 48},  // 401 *
    {Ani(46, 39), 42, 48},  // 402 *
    {Ani(46, 39), 49, 51},  // 403 *
    {Ani(46, 39), 52, 55},  // 404 *
    {Ani(46, 39), 49, 55},  // 405 *
    {0, 0, 0},  // 406
    {0, 0, 0},  // 407
    {Ani(46, 39), 0, 6},  // 408 *
    {Ani(46, 39), 7, 13},  // 409 *
    {Ani(46, 39), 14, 20},  // 410 *
    {Ani(46, 39), 21, 27},  // 411 *
    {Ani(46, 39), 28, 34},  // 412 *
    {Ani(46, 39), 35, 41},  // 413 *
    {Ani(46, 39), 42, 48},  // 414 *
    {Ani(46, 39), 49, 55},  // 415 *
    {Ani(46, 39), 54, 60},  // 416 *
    {Ani(46, 39), 0, 6},  // 417 *
    {Ani(46, 39), 7, 13},  // 418 *
    {Ani(46, 39), 14, 20},  // 419 *
    {Ani(46, 39), 21, 27},  // 420 *
    {Ani(46, 39), 28, 34},  // 421 *
    {Ani(46, 39), 35, 41},  // 422 *
    {Ani(46, 39), 42, 48},  // 423 *
    {Ani(46, 39), 49, 55},  // 424 *
    {0, 0, 0},  // 425
    {0, 0, 0},  // 426
    {0, 0, 0},  // 427
    {Ani(46, 69), 0, 59},  // 428
    {Ani(46, 69), 60, 89},  // 429
    {Ani(46, 69), 90, 119},  // 430
    {Ani(46, 69), 120, 149},  // 431
    {Ani(46, 69), 150, 179},  // 432
    {Ani(46, 69), 180, 239},  // 433
    {Ani(46, 69), 240, 299},  // 434
    {Ani(46, 69), 300, 359},  // 435
    {Ani(46, 69), 360, 419},  // 436
    {Ani(46, 69), 480, 539},  // 437
    {Ani(46, 69), 420, 479},  // 438
    {Ani(46, 69), 540, 599},  // 439
    {Ani(46, 69), 601, 659},  // 440
    {Ani(46, 80), 0, 13},  // 441
    {Ani(46, 80), 14, 18},  // 442 *
    {Ani(46, 80), 19, 28},  // 443 *
    {Ani(46, 80), 19, 28},  // 444 *
    {Ani(46, 80), 29, 33},  // 445 *
    {Ani(46, 80), 34, 43},  // 446 *
    {Ani(46, 80), 34, 43},  // 447 *
    {Ani(46, 80), 44, 48},  // 448 *
    {Ani(46, 80), 49, 58},  // 449 *
    {Ani(46, 80), 14, 28},  // 450 *
    {Ani(46, 80), 29, 43},  // 451 *
    {Ani(46, 80), 44, 58},  // 452 *
    {Ani(46, 41), 0, 9},  // 453 *
    {Ani(46, 41), 10, 14},  // 454 *
    {Ani(46, 41), 15, 19},  // 455 *
    {Ani(46, 41), 20, 29},  // 456 *
    {Ani(46, 41), 30, 39},  // 457 *
    {Ani(46, 41), 40, 44},  // 458 *
    {Ani(46, 41), 45, 52},  // 459 *
    {Ani(46, 41), 53, 60},  // 460 *
    {Ani(46, 41), 0, 9},  // 461 *
    {Ani(46, 41), 10, 14},  // 462 *
    {Ani(46, 41), 15, 19},  // 463 *
    {Ani(46, 41), 20, 29},  // 464 *
    {Ani(46, 41), 30, 39},  // 465 *
    {Ani(46, 41), 40, 44},  // 466 *
    {Ani(46, 41), 45, 52},  // 467 *
    {Ani(46, 41), 53, 60},  // 468 *
    {Ani(46, 41), 0, 9},  // 469 *
    {Ani(46, 41), 10, 14},  // 470 *
    {Ani(46, 41), 15, 19},  // 471 *
    {Ani(46, 41), 20, 29},  // 472 *
    {Ani(46, 41), 30, 39},  // 473 *
    {Ani(46, 41), 40, 44},  // 474 *
    {Ani(46, 41), 45, 52},  // 475 *
    {Ani(46, 41), 53, 60},  // 476 *
    {Ani(46, 41), 0, 9},  // 477 *
    {Ani(46, 41), 10, 14},  // 478 *
    {Ani(46, 41), 15, 19},  // 479 *
    {Ani(46, 41), 20, 29},  // 480 *
    {Ani(46, 41), 30, 39},  // 481 *
    {Ani(46, 41), 40, 44},  // 482 *
    {Ani(46, 41), 45, 52},  // 483 *
    {Ani(46, 41), 53, 60},  // 484 *
    {Ani(46, 41), 0, 9},  // 485 *
    {Ani(46, 41), 10, 14},  // 486 *
    {Ani(46, 41), 15, 19},  // 487 *
    {Ani(46, 41), 20, 29},  // 488 *
    {Ani(46, 41), 30, 39},  // 489 *
    {Ani(46, 41), 40, 44},  // 490 *
    {Ani(46, 41), 45, 52},  // 491 *
    {Ani(46, 41), 53, 60},  // 492 *
    {Ani(46, 41), 0, 9},  // 493 *
    {Ani(46, 41), 10, 14},  // 494 *
    {Ani(46, 41), 15, 19},  // 495 *
    {Ani(46, 41), 20, 29},  // 496 *
    {Ani(46, 41), 30, 39},  // 497 *
    {Ani(46, 41), 40, 44},  // 498 *
    {Ani(46, 41), 45, 52},  // 499 *
    {Ani(46, 41), 53, 60},  // 500 *
    {Ani(46, 41), 0, 9},  // 501 *
    {Ani(46, 41), 10, 14},  // 502 *
    {Ani(46, 41), 15, 19},  // 503 *
    {Ani(46, 41), 20, 29},  // 504 *
    {Ani(46, 41), 30, 39},  // 505 *
    {Ani(46, 41), 40, 44},  // 506 *
    {Ani(46, 41), 45, 52},  // 507 *
    {Ani(46, 41), 53, 60},  // 508 *
    {Ani(46, 41), 0, 9},  // 509 *
    {Ani(46, 41), 10, 14},  // 510 *
    {Ani(46, 41), 15, 19},  // 511 *
    {Ani(46, 41), 20, 29},  // 512 *
    {Ani(46, 41), 30, 39},  // 513 *
    {Ani(46, 41), 40, 44},  // 514 *
    {Ani(46, 41), 45, 52},  // 515 *
    {Ani(46, 41), 53, 60},  // 516 *
    {Ani(46, 41), 0, 9},  // 517 *
    {Ani(46, 41), 10, 14},  // 518 *
    {Ani(46, 41), 15, 19},  // 519 *
    {Ani(46, 41), 20, 29},  // 520 *
    {Ani(46, 41), 30, 39},  // 521 *
    {Ani(46, 41), 40, 44},  // 522 *
    {Ani(46, 41), 45, 52},  // 523 *
    {Ani(46, 41), 53, 60},  // 524 *
    {Ani(46, 41), 0, 9},  // 525 *
    {Ani(46, 41), 10, 14},  // 526 *
    {Ani(46, 41), 15, 19},  // 527 *
    {Ani(46, 41), 20, 29},  // 528 *
    {Ani(46, 41), 30, 39},  // 529 *
    {Ani(46, 41), 40, 44},  // 530 *
    {Ani(46, 41), 45, 52},  // 531 *
    {Ani(46, 41), 53, 60},  // 532 *
    {Ani(46, 42), 0, 9},  // 533 *
    {Ani(46, 42), 10, 14},  // 534 *
    {Ani(46, 42), 15, 19},  // 535 *
    {Ani(46, 42), 20, 29},  // 536 *
    {Ani(46, 42), 30, 39},  // 537 *
    {Ani(46, 42), 40, 44},  // 538 *
    {Ani(46, 42), 45, 52},  // 539 *
    {Ani(46, 42), 53, 60},  // 540 *
    {Ani(46, 42), 0, 9},  // 541 *
    {Ani(46, 42), 10, 14},  // 542 *
    {Ani(46, 42), 15, 19},  // 543 *
    {Ani(46, 42), 20, 29},  // 544 *
    {Ani(46, 42), 30, 39},  // 545 *
    {Ani(46, 42), 40, 44},  // 546 *
    {Ani(46, 42), 45, 52},  // 547 *
    {Ani(46, 42), 53, 60},  // 548 *
    {Ani(46, 42), 0, 9},  // 549 *
    {Ani(46, 42), 10, 14},  // 550 *
    {Ani(46, 42), 15, 19},  // 551 *
    {Ani(46, 42), 20, 29},  // 552 *
    {Ani(46, 42), 30, 39},  // 553 *
    {Ani(46, 42), 40, 44},  // 554 *
    {Ani(46, 42), 45, 52},  // 555 *
    {Ani(46, 42), 53, 60},  // 556 *
    {Ani(46, 42), 0, 9},  // 557 *
    {Ani(46, 42), 10, 14},  // 558 *
    {Ani(46, 42), 15, 19},  // 559 *
    {Ani(46, 42), 20, 29},  // 560 *
    {Ani(46, 42), 30, 39},  // 561 *
    {Ani(46, 42), 40, 44},  // 562 *
    {Ani(46, 42), 45, 52},  // 563 *
    {Ani(46, 42), 53, 60},  // 564 *
    {Ani(46, 42), 0, 9},  // 565 *
    {Ani(46, 42), 10, 14},  // 566 *
    {Ani(46, 42), 15, 19},  // 567 *
    {Ani(46, 42), 20, 29},  // 568 *
    {Ani(46, 42), 30, 39},  // 569 *
    {Ani(46, 42), 40, 44},  // 570 *
    {Ani(46, 42), 45, 52},  // 571 *
    {Ani(46, 42), 53, 60},  // 572 *
    {Ani(46, 42), 0, 9},  // 573 *
    {Ani(46, 42), 10, 14},  // 574 *
    {Ani(46, 42), 15, 19},  // 575 *
    {Ani(46, 42), 20, 29},  // 576 *
    {Ani(46, 42), 30, 39},  // 577 *
    {Ani(46, 42), 40, 44},  // 578 *
    {Ani(46, 42), 45, 52},  // 579 *
    {Ani(46, 42), 53, 60},  // 580 *
    {Ani(46, 42), 0, 9},  // 581 *
    {Ani(46, 42), 10, 14},  // 582 *
    {Ani(46, 42), 15, 19},  // 583 *
    {Ani(46, 42), 20, 29},  // 584 *
    {Ani(46, 42), 30, 39},  // 585 *
    {Ani(46, 42), 40, 44},  // 586 *
    {Ani(46, 42), 45, 52},  // 587 *
    {Ani(46, 42), 53, 60},  // 588 *
    {Ani(46, 42), 0, 9},  // 589 *
    {Ani(46, 42), 10, 14},  // 590 *
    {Ani(46, 42), 15, 19},  // 591 *
    {Ani(46, 42), 20, 29},  // 592 *
    {Ani(46, 42), 30, 39},  // 593 *
    {Ani(46, 42), 40, 44},  // 594 *
    {Ani(46, 42), 45, 52},  // 595 *
    {Ani(46, 42), 53, 60},  // 596 *
    {Ani(46, 42), 0, 9},  // 597 *
    {Ani(46, 42), 10, 14},  // 598 *
    {Ani(46, 42), 15, 19},  // 599 *
    {Ani(46, 42), 20, 29},  // 600 *
    {Ani(46, 42), 30, 39},  // 601 *
    {Ani(46, 42), 40, 44},  // 602 *
    {Ani(46, 42), 45, 52},  // 603 *
    {Ani(46, 42), 53, 60},  // 604 *
    {Ani(46, 42), 0, 9},  // 605 *
    {Ani(46, 42), 10, 14},  // 606 *
    {Ani(46, 42), 15, 19},  // 607 *
    {Ani(46, 42), 20, 29},  // 608 *
    {Ani(46, 42), 30, 39},  // 609 *
    {Ani(46, 42), 40, 44},  // 610 *
    {Ani(46, 42), 45, 52},  // 611 *
    {Ani(46, 42), 53, 60},  // 612 *
};

// ---------------------------------------------------------------------------------------------
// 2. Animation handles
// ---------------------------------------------------------------------------------------------

const sel_section_t* sel_Section(int32_t row) {
  // Null means the row number is outside the table. A row inside the table that plays nothing
  // still gives a valid pointer with id 0, so callers have to test for both.
  return row >= 0 && row < kSelSections ? &sprani_section[row] : nullptr;
}

// One handle per role, -1 when the role plays nothing. The values are written out because 0 passes
// for a live handle in the code below; an element left out of this list would start as 0 and not
// as empty.
int32_t sprani_idx_list[kSelHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Removes the role's animation and empties its slot. An empty slot still hands -1 to
// sprani_delete_list, as there is no test for it here. The slot must go back to -1 at once: the
// sprite list can give the same place to another animation, and a stale handle would then act on
// that one.
void sel_DeleteHandle(int32_t role) {
  if (role < 0 || role >= kSelHandles) return;
  sprani_delete_list(sprani_idx_list[role]);
  sprani_idx_list[role] = -1;
}

// Takes the frame range from the row but the animation from `id`, so that one row's frames can be
// played on another animation. The role's old animation is deleted before the row is looked at, so
// a bad or empty row leaves the role silent and returns -1. The emptiness test is on the row's own
// id, not on the one passed in.
int32_t sel_PlaySectionAs(int32_t role, uint32_t id, int32_t row, int32_t prio, int32_t type) {
  if (role < 0 || role >= kSelHandles) return -1;
  sel_DeleteHandle(role);
  const sel_section_t* s = sel_Section(row);
  if (!s || s->id == 0) return -1;
  sprani_idx_list[role] = int32_t(sprani_add_list_section(id, prio, TAG_sprani_type(type), s->first, s->last));
  return sprani_idx_list[role];
}

// Plays a row with its own animation id. A row outside the table clears the role here; an empty
// row is passed on and clears it in sel_PlaySectionAs. Either way the caller gets -1 and the old
// animation is gone.
int32_t sel_PlaySection(int32_t role, int32_t row, int32_t prio, int32_t type) {
  const sel_section_t* s = sel_Section(row);
  if (!s) {
    sel_DeleteHandle(role);
    return -1;
  }
  return sel_PlaySectionAs(role, s->id, row, prio, type);
}

// A role that is out of range or holds nothing counts as ended, as does one whose end flag has
// reached 3. That lets a caller start the first part of a sequence with the same test it uses for
// the later parts.
bool sel_Ended(int32_t role) {
  if (role < 0 || role >= kSelHandles) return true;
  const int32_t h = sprani_idx_list[role];
  return h == -1 || sprani_get_end_flag(h) == 3;
}

// Adds the section with its first and last frames swapped, so row 24 would run from 30 to 1. The
// rate can only be set once the add has returned a handle. Failures behave as in
// sel_PlaySectionAs: the role ends up empty and -1 comes back.
int32_t sel_PlaySectionBackwards(int32_t role, int32_t row, int32_t prio, float rate) {
  if (role < 0 || role >= kSelHandles) return -1;
  sel_DeleteHandle(role);
  const sel_section_t* s = sel_Section(row);
  if (!s || s->id == 0) return -1;
  sprani_idx_list[role] = int32_t(sprani_add_list_section(s->id, prio, SPRANI_ONCE, s->last, s->first));
  sprani_set_play_rate(sprani_idx_list[role], rate);
  return sprani_idx_list[role];
}

// Does nothing for a role out of range or with no animation, so it may be called without checking
// whether the play before it succeeded.
void sel_SetRate(int32_t role, float rate) {
  if (role >= 0 && role < kSelHandles && sprani_idx_list[role] != -1) sprani_set_play_rate(sprani_idx_list[role], rate);
}

// ---------------------------------------------------------------------------------------------
// 3. Screen state
// ---------------------------------------------------------------------------------------------

int32_t mode_value_sousa = 0;
// The three tables are read with the same variant and must stay in step. Variant 1, for example,
// starts with row 27 (frames 1 to 30), loops row 28 (31 to 150) and ends with row 29 (151 to 180),
// all of one animation.
const int32_t sousa_start_idx_tbl[4] = {24, 27, 30, 33};
const int32_t sousa_normal_idx_tbl[4] = {25, 28, 31, 34};
const int32_t sousa_end_idx_tbl[4] = {26, 29, 32, 35};

// Begins the guide's cycle: the start part goes to the edge role, and sel_CalcGuide puts the loop
// in once that part has ended. The old loop is deleted first, since it sits in another role and
// would otherwise stay on screen under the start part. A variant outside 0 to 3 falls back to 0.
void sel_RestartGuide(int32_t variant) {
  mode_value_sousa = variant >= 0 && variant < 4 ? variant : 0;
  sel_DeleteHandle(SEL_ANI_GUIDE_LOOP);
  sel_PlaySection(SEL_ANI_GUIDE_EDGE, sousa_start_idx_tbl[mode_value_sousa], 5, SPRANI_ONCE);
}

// Section rows of the background. calc_anim_background takes entries 9 to 12 as the loops that
// follow a transition, and plays entry col_chk_bk as the transition itself. Entry 0 can't be
// requested, because a request of 0 means none.
const int32_t back_disp[13] = {428, 429, 430, 431, 432, 433, 434, 435, 436, 437, 438, 439, 440};
// The background request: 0 asks for nothing, 1 to 12 starts that entry of back_disp, and other
// values clear the background. calc_anim_background doesn't reset it, so whoever sets it must also
// put it back to 0; while it stays set, the transition is restarted on every call.
int32_t col_chk_bk = 0;
// Chooses which loop follows when the running transition ends. It is read at that moment, not when
// the transition starts, so it has to hold its value until then.
int32_t col_chk_bk_old = 0;

// While it is nonzero, sel_TwoChoiceCtrl takes no input and runs no timer. That function clears it
// when the title's idle loop first starts.
int32_t first_sel = 0;
int32_t sel_input_count = 0;
// Bit 2 shows the arrow of SEL_ANI_ARROW0 and bit 1 the one of SEL_ANI_ARROW1, so 3 shows both and
// 0 neither.
int32_t sel_arrow_flag = 3;
sel_bgm_fade_t bgm_fade = {16, 16, 0};
// The wheel reading that a turn has to pass before handleInputScan takes it as a step without
// repeat. It moves with the wheel, and there is one value for both channels, although each channel
// has a window of its own in handle_state.
float handle_asobi_now = 0.0f;
// The last result of handleInputScan: -1, 0 or 1.
int32_t handle_param = 0;
// Starts at -1 so that it matches no ordinary step and the first Calc_anim_cursol records the
// current one.
int16_t old_mode_num = -1;

// ---------------------------------------------------------------------------------------------
// 4. The screens' common parts
// ---------------------------------------------------------------------------------------------

namespace {

// Twin-seat cabinets use the tighter icon column and have the driver count icon on top of it.
bool TwinSeat() { return CabinetCtrl_IsTwinSteer() != 0; }
// Asks the game's global mode, not work->game_mode, which stays -1 until a mode is set in the
// selection.
bool VersusGame() { return GetGameMode() == 3; }

// The entrants of a linked race, 1 to 4; 0 for a count no link can have.
int32_t Entrants() {
  // Bounding the count here protects the loops and per-entrant queries that use it. A count of 0,
  // 5 or less than nothing gives 0, which the callers treat as no link.
  const int32_t e = CommRace_GetEntryNodes();
  return e >= 1 && e <= 4 ? e : 0;
}

// Draws one icon at the next free place of the column and moves `row` on. Because only a drawn
// icon uses up a place, choices not yet made leave no gap. With a twin seat the first icon stands
// at y 90 and the second at 127. Once the column is full, further icons are dropped, so the
// position tables are never read past their end.
void PlayIcon(uint32_t id, int32_t* row, int32_t frame) {
  if (*row >= kSelIconRows) return;
  const int32_t* ys = TwinSeat() ? sel_icom_ypos_twin_tbl : sel_icom_ypos_tbl;
  sprani_play_ae_auth(id, kSelIconX, float(ys[*row]), 5, frame);
  ++*row;
}

}  // namespace

// Ten places 46 apart, from 90 to 504. Both this table and the twin one need a value for each of
// the kSelIconRows places, since PlayIcon checks only against that count.
const int32_t sel_icom_ypos_tbl[kSelIconRows] = {90, 136, 182, 228, 274, 320, 366, 412, 458, 504};
// The same ten places 37 apart, which ends the column at 423 instead of 504.
const int32_t sel_icom_ypos_twin_tbl[kSelIconRows] = {90, 127, 164, 201, 238, 275, 312, 349, 386, 423};

// Keeps old_mode_num equal to the current step and does nothing more. The step id is stored in 16
// bits, so ids have to fit there for the comparison to hold.
void Calc_anim_cursol(evwork_sel_t* work) {
  if (!work) return;
  if (old_mode_num != work->step_id) old_mode_num = int16_t(work->step_id);
}

// Draws the seconds left from a timer counted in frames, 60 to the second. Above 600 frames the
// number stands still; from 600 down to 360 it blinks once a second; below 360 it blinks in
// periods of 20, then 10, then 6 frames. Each blink has one tick sound. As t = 600 already belongs
// to the blinking range and has f = 0, the number is hidden on that frame.
void sel_DispCountdown(int32_t t) {
  const int32_t s = t / 60, f = t % 60;
  bool shown;
  if (t > 600) {
    shown = true;
  } else if (t >= 360) {
    // With a timer counting down, remainder 59 is the first frame of a new second, so the tick
    // comes together with the change of the number. The number is then hidden for the last 8
    // frames of that second, f 7 to 0.
    if (f == 59) SetSndQueue(kSelTickSound);
    shown = f > 7;
  } else {
    // The periods 20, 10 and 6 all divide 60, so working from the remainder f instead of t keeps
    // the blink even across a change of second. For t = 139, f is 19, p is 10 and g is 9: the tick
    // sounds and the number shows. At t = 135, g is 5 and it is hidden.
    const int32_t p = t <= 120 ? 6 : t <= 240 ? 10 : 20;
    const int32_t g = f % p;
    if (g == p - 1) SetSndQueue(kSelTickSound);
    // Shown for a little under half of the period: 9 frames of 20, 4 of 10 and 2 of 6.
    shown = g > p / 2;
  }
  if (!shown) return;
  char text[16];
  std::snprintf(text, sizeof text, "%02d", s);
  PutNumScrTopPrio(4, 560, 36, text);
}

// Draws the marks of the linked entrants in two passes, because how a mark is drawn depends on all
// of them. While someone is still choosing, each entrant's mark follows their own flag. Once all
// have chosen, a mark appears only if every entrant asked for it, and then for all. If two of
// three ask for no handicap, two marks show during the choice and none afterwards.
void DispPoNhIconInSelector() {
  const int32_t e = Entrants();
  if (e == 0) return;
  bool all_chosen = true, all_player_only = true, all_no_handi = true;
  for (int32_t i = 0; i < e; ++i) {
    all_chosen = all_chosen && CommRace_GetSelCarEndFlag(i) != 0;
    all_player_only = all_player_only && CommRace_GetPlayerOnlyFlag(i) != 0;
    all_no_handi = all_no_handi && CommRace_GetNoHandiFlag(i) != 0;
  }
  for (int32_t i = 0; i < e; ++i) {
    // A node id places the marks and picks their frame: one no link has draws nothing.
    const int32_t node = CommRace_GetNodeID(i);
    if (node < 0 || node > 3) continue;
    const bool no_handi = all_chosen ? all_no_handi : CommRace_GetNoHandiFlag(i) != 0;
    const bool player_only = all_chosen ? all_player_only : CommRace_GetPlayerOnlyFlag(i) != 0;
    // Each node has a band 24 high, with the second mark 12 below the first. Node 2 gets them at y
    // 129 and 141. Position and frame come from the node id and not from the loop index, so a mark
    // stays with its cabinet whatever the entrant order.
    if (no_handi) sprani_play_ae_auth(Ani(44, 226), 8.0f, float(81 + 24 * node), 5, node);
    if (player_only) sprani_play_ae_auth(Ani(44, 227), 8.0f, float(93 + 24 * node), 5, node);
  }
}

// Draws the countdown and the icons of the choices made so far. A field of -1 means not chosen and
// draws nothing. The order of the blocks is the order of the icons down the column, since each
// PlayIcon call takes the next free row.
void draw_selector_world(evwork_sel_t* work) {
  if (!work) return;
  Calc_anim_cursol(work);
  // In a versus race without car select the car step has nothing to choose, so no countdown is
  // shown there. The clock is left out of that step only.
  if (!(work->step_id == SEL_CAR && VersusGame() && asgGetVsCarSelect() == 0)) sel_DispCountdown(work->timer);

  int32_t row = 0;
  // The mission decides for the whole group: car and driver count are drawn only once a mission is
  // set, even if they were chosen earlier.
  if (work->mission != -1) {
    if (TwinSeat() && (work->driver_count == 0 || work->driver_count == 1))
      PlayIcon(Ani(69, 7 + uint32_t(work->driver_count)), &row, 0);
    PlayIcon(Ani(46, 17), &row, work->car);
    PlayIcon(Ani(46, 22), &row, work->mission);
  }
  if (work->game_mode != -1) {
    // A versus race shows the entrants' marks in place of the mode icon. These have places of
    // their own and take no row, so the next icon moves up.
    if (work->game_mode == 3) {
      DispPoNhIconInSelector();
    } else if (work->game_mode >= 0 && work->game_mode <= 2) {
      // Frames are not in mode order: mode 0 uses frame 2, mode 1 frame 0 and mode 2 frame 1.
      // Course version 1 uses the second set of three, so mode 0 then gets frame 5.
      static const int32_t kModeFrame[3] = {2, 0, 1};
      PlayIcon(Ani(46, 18), &row, kModeFrame[work->game_mode] + (work->course_ver == 1 ? 3 : 0));
    }
  }
  if (work->ability != -1) PlayIcon(Ani(46, 21), &row, work->ability);
  if (work->bgm != -1) PlayIcon(Ani(46, 19), &row, work->bgm);
}

// ---------------------------------------------------------------------------------------------
// 5. Background and guide
// ---------------------------------------------------------------------------------------------

const int32_t entry_player_num_tbl[5] = {0, 0, 1, 2, 3};

// Runs the background in two roles: a transition that plays once, then a loop that takes over when
// it ends. The finished transition is handled before a new request, so a request in the same frame
// wins and removes the loop just started. Last comes the link mark, which is queued anew on every
// call.
void calc_anim_background() {
  const int32_t trans = sprani_idx_list[SEL_ANI_BG_TRANS];
  // sel_Ended would not do here, because it also says true for an empty role. The loop may only
  // start when there really was a transition and it has finished.
  if (trans != -1 && sprani_get_end_flag(trans) == 3) {
    // Picks the loop from the old background: 0, 2 and 4 share entry 9, 1 takes entry 10, 3 takes
    // entry 11, and anything else takes entry 12. With col_chk_bk_old at 3, for instance,
    // back_disp[11] gives section row 439.
    const int32_t k = col_chk_bk_old == 0 || col_chk_bk_old == 2 || col_chk_bk_old == 4 ? 9
                      : col_chk_bk_old == 1                                          ? 10
                      : col_chk_bk_old == 3                                          ? 11
                                                                                     : 12;
    // The transition's slot must be emptied, or its end flag would be found again on the next call
    // and the loop restarted each time.
    sel_DeleteHandle(SEL_ANI_BG_TRANS);
    sel_PlaySection(SEL_ANI_BG_LOOP, back_disp[k], 2, SPRANI_LOOP);
  }
  if (col_chk_bk != 0) {
    // The loop goes away on any request, valid or not. A request outside 1 to 12 then removes the
    // transition as well, which leaves no background animation.
    sel_DeleteHandle(SEL_ANI_BG_LOOP);
    if (col_chk_bk > 0 && col_chk_bk < 13) sel_PlaySection(SEL_ANI_BG_TRANS, back_disp[col_chk_bk], 2, SPRANI_ONCE);
    else sel_DeleteHandle(SEL_ANI_BG_TRANS);
  }
  // The mark belongs to a linked race, so it is left out while menu_flg is set and when fewer than
  // two cabinets entered.
  if (menu_flg) return;
  if (Entrants() < 2) return;
  // The link id picks the mark's frame: one outside the table draws no mark.
  const int32_t id = asgGetLinkId();
  if (id < 0 || id > 4) return;
  // Link ids 0 and 1 both use frame 0; ids 2, 3 and 4 use frames 1, 2 and 3.
  sprani_play_ae_auth(Ani(46, 73), 0.0f, 0.0f, 3, entry_player_num_tbl[id]);
}

// Passes the guide from its start part to its loop. It waits for the edge role's animation to end,
// then empties that role, which makes the later calls return at the first test. Don't call it
// after sel_EndGuide unless the guide should come back: an end part that has been removed leads to
// the loop too. sel_TwoChoiceCtrl keeps to this by returning earlier once the choice is decided.
void sel_CalcGuide() {
  const int32_t edge = sprani_idx_list[SEL_ANI_GUIDE_EDGE];
  if (edge == -1) return;
  // mode_value_sousa is a global that other code can set, so its range is checked again before it
  // indexes the tables.
  const int32_t v = mode_value_sousa >= 0 && mode_value_sousa < 4 ? mode_value_sousa : 0;
  const sel_section_t* part = sel_Section(sousa_start_idx_tbl[v]);
  // The start part holds at its end; the end part is removed once played, and its slot may since
  // hold another animation, which is not the guide's to delete.
  const TAG_sprani_node* n =
      edge >= 0 && edge < kSpraniPrio * kSpraniSlots ? &sprani_list[edge / kSpraniSlots][edge % kSpraniSlots] : nullptr;
  // The handle counts as the guide's only if its slot is in use and still holds the guide's
  // animation id. The start and end parts share that id, so either one is recognised. The slot is
  // looked up directly because the handle alone can't show that its slot was given to another
  // animation.
  const bool ours = n && n->in_use && part && n->id == part->id;
  if (ours && n->end_flag != 3) return;
  // An animation that is not the guide's is only forgotten, not deleted.
  if (ours) sel_DeleteHandle(SEL_ANI_GUIDE_EDGE);
  else sprani_idx_list[SEL_ANI_GUIDE_EDGE] = -1;
  sel_DeleteHandle(SEL_ANI_GUIDE_LOOP);
  sel_PlaySection(SEL_ANI_GUIDE_LOOP, sousa_normal_idx_tbl[v], 5, SPRANI_LOOP);
}

// Replaces whatever part is showing with the end part. SPRANI_ONCE_FREE makes the sprite list
// remove it after playing, so the edge role may be left with a handle that no longer belongs to
// the guide; sel_CalcGuide checks for that.
void sel_EndGuide() {
  const int32_t v = mode_value_sousa >= 0 && mode_value_sousa < 4 ? mode_value_sousa : 0;
  sel_DeleteHandle(SEL_ANI_GUIDE_LOOP);
  sel_PlaySection(SEL_ANI_GUIDE_EDGE, sousa_end_idx_tbl[v], 5, SPRANI_ONCE_FREE);
}

// ---------------------------------------------------------------------------------------------
// 6. Steering input
// ---------------------------------------------------------------------------------------------

namespace {
// The highest value of input_wait, set while the wheel is inside its neutral window. It is above
// every wait that handleInputScan asks for, so the first turn out of neutral steps without delay.
constexpr int32_t kReleased = 65535;
// The moving threshold never gets closer to the centre than this, so small movements around the
// middle can't count as a turn.
constexpr float kAsobiMin = 40.0f;
}  // namespace

// Entry 1 serves channel 12 and entry 0 any other channel. Both start with a neutral window from
// -40 to 40 and the wait already used up, so the first turn counts at once.
sel_handle_state_t handle_state[2] = {{-40, 40, kReleased, 0}, {-40, 40, kReleased, 0}};

// Puts both channels and the shared threshold back to their start values, so that a turn held from
// before has no effect on the window or the wait.
void sel_ResetHandleState() {
  for (sel_handle_state_t& s : handle_state) s = {-40, 40, kReleased, 0};
  handle_asobi_now = 0.0f;
  handle_param = 0;
}

// Turns a wheel reading into one step: 1 right, -1 left, 0 none. Each step shifts the neutral
// window, so the wheel has to come well back before it counts as released. `repeat` chooses the
// rule for a held wheel: nonzero repeats after a fixed number of calls, while 0 allows a step on
// any call in which the wheel is past the moving threshold. It should run once per frame for a
// channel, as its waits are counted in calls.
int32_t handleInputScan(int32_t ch, int32_t repeat) {
  const int32_t v = GetVolume(ch);
  const int32_t dv = v - GetVolumeOld(ch);
  sel_handle_state_t& s = handle_state[ch == 12 ? 1 : 0];

  // Being inside the window marks the wheel as released. The window itself stays shifted until 51
  // such calls have been counted since the last step, and then returns to -40 to 40.
  if (s.left < v && v < s.right) {
    if (++s.neutral_wait > 50) {
      s.left = -40;
      s.right = 40;
      s.neutral_wait = 0;
    }
    s.input_wait = kReleased;
  }
  // Stops at kReleased, so the released mark is kept and the count can't run past it.
  if (s.input_wait < kReleased) ++s.input_wait;

  constexpr int32_t kNoWait = 5;  // sel_no_wait_asobi
  constexpr float kDelay = 0.2f;  // handle_asobi_delay
  if (v > kNoWait) {
    // The threshold lies 5 behind a wheel that turns further out, so the turn is past it at once.
    // When the wheel stops or comes back, the threshold closes only a fifth of the gap per call.
    // From 100 back to 80 it goes from 95 to 95 + (75 - 95) * 0.2 = 91, and since 80 is below 91
    // the returning wheel makes no step.
    const float a = float(v - kNoWait);
    if (dv < 1) handle_asobi_now += (a - handle_asobi_now) * kDelay;
    else handle_asobi_now = a;
    if (handle_asobi_now < kAsobiMin) handle_asobi_now = kAsobiMin;
  } else if (v < -kNoWait) {
    // The mirror of the right side: a falling reading means turning further left and takes the
    // threshold along at once, any other reading lets it follow slowly.
    const float a = float(v + kNoWait);
    if (dv >= 0) handle_asobi_now += (a - handle_asobi_now) * kDelay;
    else handle_asobi_now = a;
    if (handle_asobi_now > -kAsobiMin) handle_asobi_now = -kAsobiMin;
  } else {
    handle_asobi_now = 0.0f;
  }

  bool step;
  if (!repeat) {
    // A reading of 0 is never beyond, whatever the threshold. The sign has to agree with the side,
    // as the threshold is signed too.
    const bool beyond = (v > 0 && float(v) > handle_asobi_now) || (v < 0 && float(v) < handle_asobi_now);
    // The wait was raised above and is at least 1 here, so it doesn't hold back a step. A wheel
    // held steady past the threshold can therefore step on every call, and the caller has to pace
    // it; sel_CurMove does so by starting a move only while it is settled.
    step = beyond && (((v > 79 || v < -79 || v >= s.right) && s.input_wait > 0) ||
                      (v <= s.left && s.input_wait >= 1));
  } else {
    // A hard turn beyond 79 repeats on the 41st call after the last step, a gentler one on the
    // 81st. A wheel that was just released holds kReleased and passes both limits, so its first
    // step is immediate.
    step = ((v > 79 || v < -79) && s.input_wait > 40) || (v >= s.right && s.input_wait > 80) ||
           (v <= s.left && s.input_wait > 80);
  }
  if (!step) {
    handle_param = 0;
    return 0;
  }
  s.input_wait = 0;
  s.neutral_wait = 0;
  // After a step to the left the window becomes -30 to 90, and after one to the right -90 to 30.
  // The wheel must come back inside 30 on its own side to be released, and a swing past the centre
  // needs far more than the usual 40 to step the other way. Held at 50 after a right step, it
  // stays outside the window and repeats on the slow wait.
  if (v < 1) {
    s.left = -30;
    s.right = 90;
    handle_param = -1;
  } else {
    s.left = -90;
    s.right = 30;
    handle_param = 1;
  }
  return handle_param;
}

// Reads where the wheel or lever stands now, with no wait and no memory, unlike handleInputScan.
// Right is tested first, so it wins if the two sources disagree.
int32_t handle_volume() {
  const int32_t v = GetVolume(8);
  if (v > 100 || SwitchNow(SW_SHIFT_UP)) return 1;
  if (v < -100 || SwitchNow(SW_SHIFT_DOWN)) return -1;
  return 0;
}

// Uses SwitchOn where handle_volume uses SwitchNow. Up wins if both are reported. The result has
// the same signs as handleInputScan, so a caller can put one in place of the other.
int32_t sel_LeverEdge() {
  if (SwitchOn(SW_SHIFT_UP)) return 1;
  if (SwitchOn(SW_SHIFT_DOWN)) return -1;
  return 0;
}

// Running out of time counts as a decision, so a step needs only one path for both. The choice
// under the cursor is then the one taken.
bool sel_DecisionAsked(const evwork_sel_t* work) {
  return SwitchOn(SW_START) || VolumeSwitch(9) || (work->flags & kSelTimeOut);
}

// The first two bytes of step_area hold the state of a two-choice step: here whether its intro was
// started, next the choice. They come back as references so that callers can write them, and a
// step using these functions must not put other data there.
uint8_t& sel_TwoChoiceIntroDone(evwork_sel_t* work) { return work->step_area[0]; }
uint8_t& sel_TwoChoice(evwork_sel_t* work) { return work->step_area[1]; }

// Prepares a two-choice step and must run before sel_TwoChoiceCtrl. The first choice comes from
// the wheel or lever as it stands on entry: 1 when turned right or held up, else 0. Cursor and
// previous cursor get the same value, so the start isn't taken for a move. Clearing the intro mark
// makes the first title animation the intro.
void sel_TwoChoiceInit(evwork_sel_t* work, int32_t* moving) {
  work->flags &= uint8_t(~kSelFlagsStep);
  sel_input_count = 0;
  work->timer = kSelLimitShort;
  work->post_wait = 60;
  const int32_t choice = handle_volume() > 0 ? 1 : 0;
  sel_TwoChoice(work) = uint8_t(choice);
  work->cursor = work->prev_cursor = int8_t(choice);
  sel_arrow_flag = 3;
  sel_TwoChoiceIntroDone(work) = 0;
  *moving = 0;
}

// Runs one frame of a two-choice step and returns true when the step is over. The title role sets
// the pace: each time its animation ends, the next one starts, first the intro and then the idle
// loop of the current choice. Deciding and moving are left to the step's own callbacks, so all
// two-choice screens share this order of events.
bool sel_TwoChoiceCtrl(evwork_sel_t* work, const sel_two_choice_t& step) {
  // Read once at the top, so a decision made further down takes effect on the next call. By then
  // the decide callback has had its chance to start the closing title animation that the end test
  // waits for.
  const bool decided = (work->flags & kSelDecided) != 0;
  if (!decided && sel_Ended(step.title)) {
    *step.moving = 0;
    // Any nonzero byte counts as 1, so the callbacks and row functions only ever see 0 or 1.
    const int32_t choice = sel_TwoChoice(work) ? 1 : 0;
    if (!sel_TwoChoiceIntroDone(work)) {
      sel_PlaySection(step.title, step.intro_row(choice), step.prio, SPRANI_ONCE);
      sel_TwoChoiceIntroDone(work) = 1;
    } else {
      sel_PlaySection(step.title, step.idle_row(choice), step.prio, SPRANI_LOOP);
      // The idle loop starts only after the intro has ended, so this is the point from which input
      // and the time limit begin to run.
      first_sel = 0;
    }
  }
  calc_anim_background();
  // The title and the background go on while the intro plays; wheel, guide and timer wait.
  if (first_sel) return false;

  // After the decision the step lasts until the title animation has ended, and a set kSelHandOver
  // holds it back further.
  if (decided) return !(work->flags & kSelHandOver) && sel_Ended(step.title);

  int32_t r = 0;
  // No turn is read while a move is still being shown. The flag is cleared above when the title
  // animation ends. The lever is asked only if the wheel gave nothing, so the wheel has priority.
  if (!*step.moving) {
    r = handleInputScan(8, 1);
    if (r == 0) r = sel_LeverEdge();
  }
  sel_CalcGuide();
  sel_TimeLimit(work);
  // Comes after the time limit and before the move, so a decision and a turn in the same frame
  // decide the old choice and drop the turn.
  if (sel_DecisionAsked(work)) {
    step.decide(work);
    return false;
  }
  work->cursor_moved = 0;
  const int32_t choice = sel_TwoChoice(work) ? 1 : 0;
  // The choice doesn't wrap: a turn right on choice 1 or left on choice 0 does nothing.
  if (r == 1 && choice == 0) step.move(work, 1);
  else if (r == -1 && choice == 1) step.move(work, 0);
  return false;
}

// ---------------------------------------------------------------------------------------------
// 7. List cursor
// ---------------------------------------------------------------------------------------------

sel_cursor_t selcur;

// The list's position where an item stands still, which is the end of its idle part. With lp 30
// the span is 90, so item 0 rests at 75 and item 1 at 165.
float sel_CurRest(int32_t item) { return float(item) * selcur.span + 2.0f * selcur.lp + 15.0f; }

// Names the part of an item that a position falls in. With lp 30: 0 up to 5, 1 up to 15, 2 the
// idle part up to and including 75, 3 up to 85 and 4 up to 90. The rest point itself is thus still
// part of the idle. The work argument isn't used, which is why StatOf may pass null.
int32_t sel_GetFrameStat(evwork_sel_t*, float x) {
  const float idle_end = 2.0f * selcur.lp + 15.0f;
  if (x < 5.0f) return 0;
  if (x < 15.0f) return 1;
  if (x <= idle_end) return 2;
  if (x <= idle_end + 10.0f) return 3;
  if (x <= idle_end + 15.0f) return 4;
  return 2;
}

// Sets the list to item 0 at rest and must run before sel_CurMove, which does nothing while the
// span is 0. The animation isn't started here. Each item covers 2 * (lp + 15) frames from `base`
// on, and `page` is the distance to a second copy of the list that sel_CurMove can show.
void sel_CurInit(evwork_sel_t* work, int32_t n, float base, float lp, float page, uint32_t id, int32_t prio) {
  // A value that should match no real animation, so the first sel_CurMove sees a change and starts
  // the list animation.
  selcur.id_shown = 0xFFFFFFFFu;
  selcur.move = 0.0f;
  selcur.pause = 0.0f;
  selcur.id = id;
  selcur.prio = prio;
  // The cursor is kept in 8 signed bits, so the count is held to 127. At least 1 is needed for the
  // last item, count - 1, to exist.
  selcur.count = int8_t(n < 1 ? 1 : n > 127 ? 127 : n);
  selcur.lp = lp < 0.0f ? 0.0f : lp;
  selcur.span = 2.0f * (selcur.lp + 15.0f);
  selcur.speed = 1.0f;
  selcur.base = base;
  selcur.frame_stat = selcur.old_frame_stat = 2;
  selcur.settled = 1;
  selcur.hold_fwd = selcur.hold_back = 0;
  selcur.at_first = selcur.at_last = 0;
  selcur.lever_latch = 0;
  selcur.length = float(selcur.count) * selcur.span;
  selcur.end = base + selcur.length;
  selcur.pos = selcur.disp_pos = sel_CurRest(0);
  selcur.page = page;
  // Input is ignored for the first 10 calls, so a turn or lever held from the step before doesn't
  // move the list at once.
  selcur.input_wait = 10;
  selcur.page_change = 0;
  if (work) work->cursor = work->prev_cursor = 0;
}

namespace {

// Item of a list position and the position within it.
int32_t ItemOf(float p) { return int32_t(p / selcur.span); }
// With a span of 90, position 165 is item 1 and 75 within it. The division needs a span above 0,
// which sel_CurMove checks before anything here runs.
float Within(float p) { return p - float(ItemOf(p)) * selcur.span; }
int32_t StatOf(float p) { return sel_GetFrameStat(nullptr, Within(p)); }

// The shown position idles through the idle part of `item`.
void Idle(int32_t item) {
  // Only the shown position loops; selcur.pos stays where it is, so the move arithmetic isn't
  // disturbed. For item 1 with lp 30 the loop runs from 105 to 165 and then starts again. A shown
  // position outside that range joins at the start.
  const float start = float(item) * selcur.span + 15.0f;
  const float end = start + 2.0f * selcur.lp;
  float d = selcur.disp_pos + 1.0f;
  if (d < start || d > end) d = start;
  selcur.disp_pos = d;
}

// Ends a move: both positions meet at `at`, nothing is left to travel, and any hold is dropped.
// This also opens the list for a new move.
void Settle(float at) {
  selcur.pos = selcur.disp_pos = at;
  selcur.move = 0.0f;
  selcur.settled = 1;
  selcur.hold_fwd = selcur.hold_back = 0;
}

// Where the move ends. Advance and JumpIdle change pos and move by opposite amounts, so this sum
// stays the same until the move is extended.
float Target() { return selcur.pos + selcur.move; }

// Moves the position by up to `step` towards the target; true when it landed.
bool Advance(float step) {
  // Multiplying by the direction gives the distance left as a positive number, so one test serves
  // both ways. A step that would reach or pass the target lands exactly on it, which keeps
  // rounding from leaving a small remainder.
  const float dir = selcur.move > 0.0f ? 1.0f : -1.0f;
  if (step >= dir * selcur.move) {
    Settle(Target());
    return true;
  }
  selcur.pos += dir * step;
  selcur.move -= dir * step;
  return false;
}

// Jumps from inside an idle part to its end (forward) or start (back); true when that lands.
bool JumpIdle(bool forward) {
  // Moving through an item skips its idle frames. Going from item 0 to item 1 with lp 30, the
  // position reaches 105, jumps to 165, which is the target, and lands. Going back from 165 it
  // jumps to 105 with 30 left to reach 75, and moves on from there.
  const int32_t item = ItemOf(selcur.pos);
  const float to = forward ? sel_CurRest(item) : float(item) * selcur.span + 15.0f;
  const float target = Target();
  if ((forward && to >= target) || (!forward && to <= target)) {
    Settle(target);
    return true;
  }
  selcur.move = target - to;
  selcur.pos = to;
  return false;
}

}  // namespace

// Runs one frame of the list: read input, start or extend a move, advance the position, let the
// cursor follow, and set the animation's frame. pos is the true position and disp_pos the one
// shown; they differ while an idle part loops. A nonzero `page` shows the list's second copy, and
// a nonzero `filter` restricts the shift levers. cursor_moved is cleared on each call and tells
// the caller of a change in this frame only.
void sel_CurMove(evwork_sel_t* work, int32_t page, int32_t filter) {
  if (!work || selcur.span <= 0.0f) return;
  work->cursor_moved = 0;
  const int32_t n = selcur.count;

  // 1. Input: the wheel, or the shift levers with the strength of a full turn.
  int32_t r = 0;
  int32_t strength = 0;
  if (selcur.input_wait > 0) {
    --selcur.input_wait;
  } else {
    r = handleInputScan(8, 0);
    strength = GetVolume(8) < 0 ? -GetVolume(8) : GetVolume(8);
    // With the filter on, the levers are ignored while channel 10 reads above 128, and in a versus
    // race also while the view change button is held. The wheel isn't affected.
    const bool levers = filter == 0 || (GetVolume(10) <= 128 && !(VersusGame() && SwitchNow(SW_VIEW_CHANGE)));
    if (r == 0 && levers) {
      const bool up = SwitchNow(SW_SHIFT_UP) != 0, down = SwitchNow(SW_SHIFT_DOWN) != 0;
      if (!selcur.lever_latch) {
        if (up) r = 1;
        else if (down) r = -1;
        if (r != 0) strength = 100;
      } else if (!up && !down) {
        selcur.lever_latch = 0;
      }
    }
  }

  // 2. A new or extended move; a pause held while the input is let go ends at once.
  if (r != 0) {
    // A new target is one item on from the cursor, held inside the list. At either end it is the
    // item already shown, the distance is 0 and the list stays settled. Since settled is also set
    // shortly before an arrival, the same lines extend a running move: the cursor is already on
    // the item being reached, so the target becomes the one after it.
    if (selcur.settled) {
      int32_t target = work->cursor + r;
      target = target < 0 ? 0 : target > n - 1 ? n - 1 : target;
      selcur.move = sel_CurRest(target) - selcur.pos;
      if (selcur.move != 0.0f) selcur.settled = 0;
    }
    // A partial turn makes the list stop for a while at each item it passes; a full turn or a
    // lever goes through without a stop. The value is renewed on every call with input, so turning
    // harder shortens a hold that has already begun.
    selcur.pause = strength < 100 ? 40.0f : 0.0f;
  } else if (selcur.hold_fwd || selcur.hold_back) {
    Settle(sel_CurRest(work->cursor));
  }

  // The part of the item before this frame's movement. It picks the speed below, and
  // old_frame_stat keeps the value of the frame before.
  const int8_t stat = int8_t(StatOf(selcur.pos));
  selcur.old_frame_stat = selcur.frame_stat;
  selcur.frame_stat = stat;
  if (selcur.move == 0.0f) {
    // 3. At rest the item's idle loop plays.
    Idle(ItemOf(selcur.pos));
  } else if (selcur.hold_fwd || selcur.hold_back) {
    // 4. Holding at an item passed by an extended move: then across its idle part, on to the next.
    const bool forward = selcur.hold_fwd != 0;
    // The two counters double as direction flags, and only one of them is set at a time.
    uint8_t& hold = forward ? selcur.hold_fwd : selcur.hold_back;
    Idle(ItemOf(selcur.pos));
    // Stops at 255 because the counter has 8 bits and would wrap to 0, which means no hold.
    if (hold < 255) ++hold;
    // The counter starts at 1 on arrival. With a pause of 0 the next call goes on at once; with 40
    // it takes 40 calls until it reaches 41.
    if (float(hold) > selcur.pause) {
      selcur.hold_fwd = selcur.hold_back = 0;
      const int32_t item = ItemOf(selcur.pos);
      // Leaves the idle part at its far end in the direction of travel, so the idle frames aren't
      // played a second time as movement. At the end of the list no distance may remain, and the
      // list then settles here. Otherwise the shown position, which looped on its own during the
      // hold, is put back on the true one.
      selcur.pos = forward ? sel_CurRest(item) : float(item) * selcur.span + 15.0f;
      int32_t next = work->cursor + (forward ? 1 : -1);
      next = next < 0 ? 0 : next > n - 1 ? n - 1 : next;
      selcur.move = sel_CurRest(next) - selcur.pos;
      if (selcur.move == 0.0f) Settle(selcur.pos);
      else selcur.disp_pos = selcur.pos;
    }
  } else {
    // 4. Moving.
    const bool forward = selcur.move > 0.0f;
    // Only the two 10-frame parts next to the idle use selcur_up_spd; everywhere else the position
    // moves one frame per call.
    selcur.speed = stat == 1 || stat == 3 ? selcur_up_spd : 1.0f;
    const int32_t before = StatOf(selcur.pos);
    bool landed = Advance(selcur.speed);
    if (!landed) {
      const int32_t now = StatOf(selcur.pos);
      // Arriving means crossing from the outer edge of an item into its approach: part 0 to 1
      // going forward, 4 to 3 going back. A hold follows only if at least a whole span is left,
      // meaning that the target lies beyond this item. With a span of 90, at 95 on the way to item
      // 2 at 255, 160 is left and the list holds; on the way to item 1 at 165, 70 is left and it
      // runs on to land.
      const bool arriving = forward ? (before == 0 && now == 1) : (before == 4 && now == 3);
      if (now == 2) {
        landed = JumpIdle(forward);
      } else if (arriving && (forward ? selcur.move : -selcur.move) >= selcur.span) {
        if (forward) selcur.hold_fwd = 1;
        else selcur.hold_back = 1;
      }
    }
    if (!landed) {
      // Never past the first or the last item's rest point.
      if (selcur.pos < sel_CurRest(0)) Settle(sel_CurRest(0));
      if (selcur.pos > sel_CurRest(n - 1)) Settle(sel_CurRest(n - 1));
      // During a hold the shown position belongs to Idle, so it isn't pulled along here.
      if (!selcur.hold_fwd && !selcur.hold_back) selcur.disp_pos = selcur.pos;
      // 5. Settled again just before the next arrival, so that more input extends the move.
      const float next = selcur.pos + (forward ? selcur.speed : -selcur.speed);
      const int32_t s_now = StatOf(selcur.pos), s_next = StatOf(next);
      if (selcur.move != 0.0f && ((forward && s_now == 0 && s_next == 1) || (!forward && s_now == 4 && s_next == 3)))
        selcur.settled = 1;
    }
  }

  // 6. The cursor follows the position's item.
  const int32_t item = ItemOf(selcur.pos);
  // The cursor changes as soon as the position enters another item, well before the item comes to
  // rest. It moves by one per call and stays inside the list. cursor_moved is 1 for forward and 2
  // for back.
  if (item > work->cursor) {
    work->prev_cursor = work->cursor;
    work->cursor = int8_t(work->cursor + 1 > n - 1 ? n - 1 : work->cursor + 1);
    work->cursor_moved = 1;
  } else if (item < work->cursor) {
    work->prev_cursor = work->cursor;
    work->cursor = int8_t(work->cursor - 1 < 0 ? 0 : work->cursor - 1);
    work->cursor_moved = 2;
  }

  // 7. The list animation shows the shown position.
  if (selcur.id != selcur.id_shown) {
    // A change of selcur.id swaps the list's animation while position and cursor stay as they are.
    // SPRANI_HOLD is used because the frame is set by hand below on each call.
    sel_DeleteHandle(SEL_ANI_LIST);
    sprani_idx_list[SEL_ANI_LIST] = int32_t(sprani_add_list_section(selcur.id, selcur.prio, SPRANI_HOLD,
                                                                    long(selcur.base), long(selcur.end)));
    selcur.id_shown = selcur.id;
  }
  // The shown position is what appears, so the idle loop is visible while the true position rests.
  // The page offset is added last and affects nothing but the picture.
  const float frame = selcur.base + selcur.disp_pos + (page ? selcur.page : 0.0f);
  sprani_set_frame(sprani_idx_list[SEL_ANI_LIST], long(frame));
}

// ---------------------------------------------------------------------------------------------
// 8. Music preview, credit lines, voices, arrows
// ---------------------------------------------------------------------------------------------

void calc_bgm_ctrl() {
  // A request of -1 stops the music: the volume is held at 0 for kSelBgmSilence calls and the
  // playing track is forgotten. The count is left at its limit, so the next request starts its
  // track without another silence.
  if (bgm_fade.req == -1) {
    if (bgm_fade.count < kSelBgmSilence) {
      adxSetVolume(0, 0.0f, 0);
      bgm_fade.now = -1;
      ++bgm_fade.count;
    }
    return;
  }
  // For a new track the volume is first held at 0 for kSelBgmSilence calls, and the track starts
  // only after that. The request is read again on every call, so if it changes during the silence
  // only the latest track is played, and the silence isn't started over. This keeps the music
  // quiet while the cursor runs along the list.
  if (bgm_fade.req == bgm_fade.now) return;
  if (bgm_fade.count < kSelBgmSilence) {
    adxSetVolume(0, 0.0f, 0);
    ++bgm_fade.count;
    return;
  }
  adxPlay(0, bgm_fade.req, 1);
  // The volume must be raised again after the silence, and each track has its own level.
  adxSetVolume(0, GetSoftwareVolumeBGM(bgm_fade.req), 0);
  bgm_fade.now = bgm_fade.req;
  // Gives the next change of track its full silence again.
  bgm_fade.count = 0;
}

// Off at the start; the credit line of disp_mode_sel_credit stays hidden until this is set.
int32_t disp_mode_sel_credit_switch = 0;
// disp_driver_num_credit draws only for values above 0, so both -1 and 0 hide its line.
int32_t maskIndex = -1;

namespace {

// Horizontal places of the two marks, the cost between them and the credit line. The wide values
// are for a cost of two digits, where the first mark and the number go 6 to the left and the
// second mark 6 to the right.
struct CreditLinePlace {
  int32_t x1, x1_wide, x2, x2_wide, x3, x3_wide, x4;
};

// The extra credit's cost between two marks, and the credit line below them.
void DispCreditLine(ENUM_CREDIT_SEQ kind, const CreditLinePlace& at) {
  const int32_t cost = GetCreditCost(kind);
  const bool wide = cost > 9;
  char text[16];
  std::snprintf(text, sizeof text, wide ? "%2d" : "%1d", cost);
  sprani_play_ae_auth(Ani(46, 12), float(wide ? at.x1_wide : at.x1), 332.0f, 10, 10);
  PutNumScr_prio(18, wide ? at.x2_wide : at.x2, 332, text, 10, 1.0f);
  sprani_play_ae_auth(Ani(46, 12), float(wide ? at.x3_wide : at.x3), 332.0f, 10, 11);
  // The print settings are global and outlast this call. Priority and cursor size are set to 4 and
  // 0 again at the end; font, scale and colour stay as set here.
  sprSetPrintFont(6);
  sprSetFontScale(1.0f, 1.0f);
  sprSetFontColor(0xFFFFFFFFu);
  sprSetFontPriority(8);
  sprSetMoveCursorSize(11);
  sprLocateP(at.x4, 345);
  // The string goes through "%s" so that a percent sign in it isn't taken for a format.
  sprPrintf("%s", GetCreditString());
  sprSetFontPriority(4);
  sprSetMoveCursorSize(0);
}

}  // namespace

void disp_mode_sel_credit() {
  // Needs three things: continuous mode 1, a status of the first extra credit other than 2, and
  // the switch turned on by the step.
  if (asgGetContinuousMode() != 1 || getCreditStatus(CREDIT_SEQ_BUY1) == 2 || !disp_mode_sel_credit_switch) return;
  DispCreditLine(CREDIT_SEQ_BUY1, {473, 467, 485, 479, 530, 536, 450});
}

void disp_driver_num_credit() {
  if (maskIndex <= 0) return;
  // The same layout as in disp_mode_sel_credit, with each place 120 further left.
  DispCreditLine(CREDIT_SEQ_BUY2, {353, 347, 365, 359, 410, 416, 330});
}

// Sound ids by voice entry. Callers depend on the position, so entries can't be moved or removed.
// The ids don't follow the entries in order, and some appear twice: 43 to 45 equal 51 to 53, and
// 50 equals 58. An entry therefore can't be found from its sound id.
const uint32_t sel_sound_pack_woman[kSelVoices] = {
    0x60003, 0x60004, 0x60005, 0x60006, 0x60007, 0x60008, 0x60009, 0x6000A, 0x6000B,  // 0-8
    0x60031, 0x60032,                                                                  // 9, 10
    0x6000C, 0x6000D, 0x6000E, 0x6000F, 0x60010, 0x60011, 0x60012,                     // 11-17
    0x60038, 0x60039,                                                                  // 18, 19
    0x60013, 0x60014, 0x60015, 0x60016,                                                // 20-23
    0x60018, 0x60017,                                                                  // 24, 25
    0x60019, 0x6001A, 0x6001B, 0x6001C, 0x6001D, 0x6001E, 0x6001F, 0x60020, 0x60021,   // 26-34
    0x60022, 0x60023, 0x60024, 0x60025, 0x60026, 0x60027, 0x60028, 0x60029,            // 35-42
    0x6002C, 0x6002B, 0x6002A,                                                         // 43-45
    0x6002D, 0x6002E, 0x6002F, 0x60030,                                                // 46-49
    0x60037, 0x6002C, 0x6002B, 0x6002A,                                                // 50-53
    0x60033, 0x60034, 0x60035, 0x60036, 0x60037,                                       // 54-58
    0x60001, 0x60002,                                                                  // 59, 60
};
const uint32_t* sel_sound_pack = sel_sound_pack_woman;
int32_t is_voice_woman = 1;

void SetSelectorVoiceMan() {
  sel_sound_pack = sel_sound_pack_woman;
  is_voice_woman = 1;
}
void SetSelectorVoiceWoman() {
  sel_sound_pack = sel_sound_pack_woman;
  is_voice_woman = 1;
}
int32_t isSelectorVoiceWoman() { return is_voice_woman; }

// Queues a voice by its entry, not by sound id. An entry outside the table, or no table at all,
// leaves a line on the console and plays nothing, so a wrong number costs a voice but never a read
// past the table.
void sel_QueueVoice(int32_t entry) {
  if (entry < 0 || entry >= kSelVoices || !sel_sound_pack) {
    std::printf("sel_QueueVoice: voice entry %d is not in the table; nothing is queued\n", entry);
    return;
  }
  SetSndQueue(sel_sound_pack[entry]);
}

// Straight line from a at t = 0 to b at t = 1: from 10 to 20 with t 0.25 gives 12.5. t isn't
// limited, so 1.5 gives 25, beyond b.
float sel_CalcDelayFloat(float a, float b, float t) { return (b - a) * t + a; }

// Only the first mode's places are known; the other modes stand at the same places.
const float arrow_pos[8][4] = {
    {-272, 40, 152, 40}, {-272, 40, 152, 40}, {-272, 40, 152, 40}, {-272, 40, 152, 40},
    {-272, 40, 152, 40}, {-272, 40, 152, 40}, {-272, 40, 152, 40}, {-272, 40, 152, 40},
};
// Row of arrow_pos; a value outside 0 to 7 counts as 0. Mode 2 also takes its arrows from other
// section rows.
int32_t arrow_mode = 0;

// Removes all four arrow roles and then adds the arrows that sel_arrow_flag asks for, so an arrow
// whose bit was cleared disappears. The loop over the roles relies on their numbers being
// consecutive.
void calc_anim_arrow_left() {
  for (int32_t role = SEL_ANI_ARROW0; role <= SEL_ANI_ARROW3; ++role) sel_DeleteHandle(role);
  const int32_t mode = arrow_mode >= 0 && arrow_mode < 8 ? arrow_mode : 0;
  // Builds a matrix that only shifts the animation. Direct3D's row vectors keep the translation in
  // the fourth row, hence _41 and _42. It reads the role's handle, so it has to come after the
  // play call.
  auto place = [](int32_t role, float x, float y) {
    D3DXMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    m._42 = y;
    sprani_set_matrix(sprani_idx_list[role], &m);
  };
  if (sel_arrow_flag & 2) {
    // Placed only when the animation was really added; otherwise the slot holds -1 and there is
    // nothing to give the matrix to.
    if (sel_PlaySection(SEL_ANI_ARROW0, mode == 2 ? 15 : 3, 10, SPRANI_LOOP) != -1)
      place(SEL_ANI_ARROW0, arrow_pos[mode][0], arrow_pos[mode][1]);
  }
  if (sel_arrow_flag & 1) {
    if (sel_PlaySection(SEL_ANI_ARROW1, mode == 2 ? 21 : 9, 10, SPRANI_LOOP) != -1)
      place(SEL_ANI_ARROW1, arrow_pos[mode][2], arrow_pos[mode][3]);
  }
}
