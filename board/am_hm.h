// Hardware monitor: voltages, fan speeds and temperatures from the sensor driver's files.
#pragma once

#include <cstdint>

extern int amHwmonitorDebugLevel;
extern const char* amHmVersion;

int amHmInit();
void amHmExit();
// Sensors 0-4 (volts), 5-8 (revolutions a minute), 9-11 (degrees Celsius).
// 0, -2 (wrong sensor or null output), -3 (file missing or not parsed).
int amHmReadVoltage(uint32_t sensor, float* out);
int amHmReadFan(int sensor, int* out);
int amHmReadTemperature(int sensor, float* out);

int readSensorInt2(const char* path, int* a, int* b);
int readSensorFloat3(const char* path, float* a, float* b, float* c);
