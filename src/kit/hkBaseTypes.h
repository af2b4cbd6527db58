/*
 * Gives the kit fixed-width integer names, a float real type, a pointer-sized unsigned integer and
 * a two-valued result code with success as zero.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width names used throughout the collision code.
typedef std::int8_t hkInt8;
typedef std::uint8_t hkUint8;
typedef std::int16_t hkInt16;
typedef std::uint16_t hkUint16;
typedef std::int32_t hkInt32;
typedef std::uint32_t hkUint32;
typedef std::int64_t hkInt64;
typedef std::uint64_t hkUint64;
typedef float hkReal;
typedef std::uintptr_t hkUlong;

enum hkResult { HK_SUCCESS = 0, HK_FAILURE = 1 };
