// The plane window's tables of the reductions, the approximate coordinates and the closures,
// with the field names the project files store.
#pragma once

#include "table/table.h"

namespace kvt {

// name, X, Y, H: approximate coordinates (and heights typed by the user).
Table makeApproxCoorTable();  // ADO_approxiatecoor
// this, that, forward, backward, forward_, backward_, ds: distances and their reductions.
Table makeDistanceTable();  // ADO_distance
// num, stn, aim, direction, vdflv, vcrt, L: direction reduction.
Table makeDirectionTable();  // ADO_L
// num, pname, LongAstro, latAstro, long, lat, csi, yita: astro-geodetic deflection.
Table makeDeflectionTable();  // ADODFLV
// 点名, X, Y, 正常高, 大地高, cosi, yita: deflection from GNSS and levelling.
Table makeGnssLevelDeflectionTable();  // FDMemTableGLflct
// pnt, Y, tagt, T, r, A: gyro azimuths.
Table makeGyroTable();  // ADO_tolodata
// The closure results.
Table makePlaneClosureTable();  // ADOClosure

}  // namespace kvt
