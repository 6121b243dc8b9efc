// The plane window's result tables with the field names the project files store, and their
// filling from the adjustment run and the re-survey comparison. Numbers are stored as the
// formatter rounds them (a pair (w, d) of the report is the stored precision).
#pragma once

#include <string>
#include <vector>

#include "plane/plane_adjust.h"
#include "plane/resurvey.h"
#include "table/table.h"

namespace kvt {

Table makePointResultTable();      // ADO_point: name, X, Y, Mx, My, Mp, E, F, T
Table makeDirectionResultTable();  // ADO_Direction: station, aim, L, ML, PL, VL, Value, accurace
// ADO_distazim: this, that, distance, azimuth, Ms, Ps, Vs, Value, accuracy, Relative_accuracy
Table makeDistAzimResultTable();
Table makeRelativeTable();   // ADO_DA: station, target, distance, MS, Mk, Azimuth, Ma, ppm
Table makeFreeTable();       // ADO_free: name, pf, xd, yd, xf, yf, x, y, dx, dy, T, N
Table makeCp3Table();        // ADO_Cp3: num, pntname, dx, dy, dp, cx
Table makeDistAngleTable();  // FDMemTableDistAngle

// Each table is emptied first; the point-name columns get the width maxpointlength + 4.
void fillPointTable(Table& t, const std::vector<planePointRow>& rows, int nameWidth);
void fillDirectionTable(Table& t, const std::vector<planeDirectionRow>& rows, int nameWidth);
void fillDistAzimTable(Table& t, const std::vector<planeDistAzimRow>& rows, int nameWidth);
void fillRelativeTable(Table& t, const std::vector<planeDARow>& rows);
void fillFreeTable(Table& t, const std::vector<freeRow>& rows);
void fillCp3Table(Table& t, const std::vector<cp3Row>& rows);
void fillDistAngleTable(Table& t, const std::vector<distAngleRow>& rows);

// The columns of the observations' statistics at the end of ADO_Direction and ADO_distazim:
// r, w, tau, mdb, ext (mm) and the mark flag. A project written before them opens with them
// added and empty; the report's tables leave them out.
std::vector<Field> obsStatResultFields();
bool isObsStatResultField(const std::string& name);
// Rows of the filled direction table are the run's directions, those of the distance/azimuth
// table its distances and azimuths, in the run's order (the order of `s`).
void fillObsStatColumns(Table& directions, Table& distazim, const TobsStats& s);

}  // namespace kvt
