// kvtc: the batch interface of KVT.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_obs_stats.h"
#include "cli/cli_verbs.h"

using namespace kvt::cli;

namespace {

// The options bl2xy and xy2bl share.
#define KVT_GRID_OPTIONS                                                                    \
  "options:\n"                                                                              \
  "  --ellipsoid Y   reference ellipsoid by year: 1954, 1980, 1984, 1990 or 2000 (default " \
  "2000)\n"                                                                                 \
  "  --cm D.MMSS     central meridian in d.mmss (required)\n"                               \
  "  --height H      height of the projection surface in m, -20000 to 20000 (default 0)\n"  \
  "  --yoffset KM    false easting in km (default 500)\n"                                   \
  "  --utm           UTM scale on the central meridian (default Gauss-Krueger, scale 1)\n"

const std::vector<Verb> kVerbs = {
    {"geo", "xyz2blh", geoXyz2blh, "[--ellipsoid 1954|1980|1984|1990|2000] [FILE]",
     "Geocentric X,Y,Z into latitude, longitude and ellipsoidal height.\n"
     "input lines: name,X,Y,Z (m); FILE - or no FILE reads standard input\n"
     "options:\n"
     "  --ellipsoid Y   reference ellipsoid by year: 1954, 1980, 1984, 1990 or 2000 (default "
     "2000)\n"
     "output lines: name,B,L,H   B, L in d.mmss (6 decimals), H in m (4 decimals)\n"},
    {"geo", "blh2xyz", geoBlh2xyz, "[--ellipsoid 1954|1980|1984|1990|2000] [FILE]",
     "Latitude, longitude and ellipsoidal height into geocentric X,Y,Z.\n"
     "input lines: name,B,L[,H]   B, L in d.mmss, H in m (default 0)\n"
     "options:\n"
     "  --ellipsoid Y   reference ellipsoid by year: 1954, 1980, 1984, 1990 or 2000 (default "
     "2000)\n"
     "output lines: name,X,Y,Z   in m (4 decimals)\n"},
    {"geo", "bl2xy", geoBl2xy,
     "[--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]",
     "Latitude and longitude into grid coordinates (Gauss-Krueger, or UTM with --utm).\n"
     "input lines: name,B,L[,h]   B, L in d.mmss; h (m) is carried through "
     "unchanged\n" KVT_GRID_OPTIONS
     "output lines: name,x,y[,h]   x north, y east (with the false easting), in m (4 decimals)\n"},
    {"geo", "xy2bl", geoXy2bl,
     "[--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]",
     "Grid coordinates into latitude and longitude (Gauss-Krueger, or UTM with --utm).\n"
     "input lines: name,x,y[,h]   x north, y east with the false easting, in m; h carried "
     "through\n" KVT_GRID_OPTIONS "output lines: name,B,L[,h]   B, L in d.mmss (6 decimals)\n"},
    {"geo", "fit7", geoFit7, "[--table] SOURCE TARGET",
     "Seven-parameter (Bursa) transformation fitted to the points common to two files.\n"
     "input lines of SOURCE and TARGET: name,X,Y,Z (m); one of them may be - (standard input)\n"
     "options:\n"
     "  --table         print only the parameter table\n"
     "--table columns: m(ppm),ex(s),ey(s),ez(s),dX(m),dY(m),dZ(m),sigma0(m)\n"
     "  scale in ppm, rotations in arc seconds, shifts in m, standard error of unit weight in m\n"},
    {"gnss", "adjust3d", gnssAdjust3d,
     "[--scale] [--rotation] [--robust 0-4 [--times K]] [--stats] [--table [observations]] FILE",
     "Three-dimensional adjustment of a GNSS baseline network.\n"
     "options:\n"
     "  --scale         adds a scale parameter (default none)\n"
     "  --rotation      adds three rotation parameters (default none)\n"
     "  --robust S      robust scheme: 0 equivalent, 1 danish, 2 huber, 3 igg, 4 l1 (default: "
     "none)\n"
     "  --times K       rejection threshold of the robust scheme in standard errors (default "
     "1.5)\n" KVT_OBS_STATS_OPTIONS "  --table         print only the point table\n"
     "  --table observations  print only the statistics of the observations\n"
     "--table columns: name,X,Y,Z,mX_cm,mY_cm,mZ_cm\n"
     "  X, Y, Z geocentric coordinates in m; mX_cm, mY_cm, mZ_cm their standard errors in "
     "cm\n" KVT_OBS_TABLE_HELP
     "  obs the baseline and component (dx, dy, dz); v, sigma_v, mdb and ext in mm\n"},
    {"gnss", "adjust2d", gnssAdjust2d,
     "[--scale] [--rotation] [--robust 0-4 [--times K]] [--stats] [--table [observations]] FILE",
     "Two-dimensional adjustment of a GNSS baseline network on the ellipsoid.\n"
     "options:\n"
     "  --scale         adds a scale parameter (default none)\n"
     "  --rotation      adds a rotation parameter (default none)\n"
     "  --robust S      robust scheme: 0 equivalent, 1 danish, 2 huber, 3 igg, 4 l1 (default: "
     "none)\n"
     "  --times K       rejection threshold of the robust scheme in standard errors (default "
     "1.5)\n" KVT_OBS_STATS_OPTIONS "  --table         print only the point table\n"
     "  --table observations  print only the statistics of the observations\n"
     "--table columns: name,B_dms,L_dms,mB,mL\n"
     "  B_dms, L_dms latitude and longitude in d.mmss; mB, mL their standard errors in "
     "mm\n" KVT_OBS_TABLE_HELP
     "  obs the baseline and component (dB, dL); v, sigma_v, mdb and ext in mm on the ground\n"},
    {"gnss", "adjust", gnssAdjust,
     "P.GA --3d [--free|--datum NAME|--constrained] [--scale] [--rotation] [--stats] [--table "
     "xyz|blh|grid|observations] [--save-net FILE] [--report OUT.docx|OUT.xlsx]\n"
     "       kvtc gnss adjust P.GA --2d [--derived|--direct] [--scale] [--rotation] [--stats] "
     "[--table grid|observations] [--save-net FILE] [--report OUT.docx|OUT.xlsx]\n"
     "       kvtc gnss adjust --vct BASELINES.VCT --known POINTS.txt [--ellipsoid NAME] "
     "[--cm D.MMSS] [options above]",
     "The GNSS module's adjustment of a project's baselines (or of a baseline text with a\n"
     "known-point list): three-dimensional in the earth-centred frame, results carried to\n"
     "latitude/longitude and the Gauss grid with their covariances; or two-dimensional in a grid.\n"
     "The project's network precision gives the prior unit-weight error.\n"
     "options:\n"
     "  --3d            three-dimensional run (default)\n"
     "  --constrained   held at every known geocentric point of the project (default)\n"
     "  --free          free network: the start of the first baseline held at (0, 0, 0); no grid\n"
     "  --datum NAME    held at the one known geocentric point NAME\n"
     "  --2d            two-dimensional run on the grid\n"
     "  --derived       grid baselines derived from the three-dimensional ones (default; needs a\n"
     "                  known geocentric point)\n"
     "  --direct        the project's two-dimensional baseline table\n"
     "  --scale         adds a scale unknown (ppm; 3D with more than two known points, 2D with\n"
     "                  more than one) (default none)\n"
     "  --rotation      adds three rotation unknowns (3D) or one (2D), in arc seconds (default\n"
     "                  none)\n" KVT_OBS_STATS_OPTIONS
     "  --table T       print only a result table: xyz, blh or grid (2D: grid only), or\n"
     "                  observations (the statistics of the observations)\n"
     "  --save-net FILE writes the network result file (grid coordinates and their covariance\n"
     "                  in m2) of the run\n"
     "  --report OUT    writes the batch report of the GNSS window (every part, values at their\n"
     "                  columns' decimals) as a document (.docx) or a workbook (.xlsx)\n"
     "  --vct FILE      a baseline text (this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz[,session])\n"
     "                  instead of a project; precision 5 mm + 1 ppm, Y constant 500000 m\n"
     "  --known FILE    known points, lines name,X,Y,Z (m) or name,B,L,H (d.mmss, m; WGS84)\n"
     "  --ellipsoid E   ellipsoid of the grid: WGS84, BJ54, GDZ80, ITRF or 2000 (default WGS84)\n"
     "  --cm D.MMSS     central meridian (default: the mean longitude of the points)\n"
     "--table columns:\n"
     "  xyz   name,X,Y,Z,mx_mm,my_mm,mz_mm   geocentric coordinates in m, standard errors in mm\n"
     "  blh   name,B_dms,L_dms,H             latitude, longitude in d.mmss, height in m\n"
     "  grid  name,x,y,Mx_mm,My_mm,E_mm,F_mm grid north, east in m; standard errors and error\n"
     "                                       ellipse semi-axes in mm (0 for known "
     "points)\n" KVT_OBS_TABLE_HELP
     "  obs the baseline (with its session) and component (dx, dy, dz; 2D grid dx, dy);\n"
     "  v, sigma_v, mdb and ext in mm; the network precision's sigma0 the a-priori unit weight\n"},
    {"gnss", "import", gnssImport,
     "pinnacle|lgo|tgo|cosa REPORT... [--unit m2|cm2] [--project P.GA]",
     "Processed baselines from receiver report files into extracted baseline lines.\n"
     "report kinds: pinnacle (PROCESSED VECTORS reports), lgo, tgo, cosa (*.3DGPSVector)\n"
     "options:\n"
     "  --unit U        covariance unit of the lines: m2 (report values as they are) or cm2\n"
     "                  (times 10000) (default cm2)\n"
     "  --project P.GA  adds the lines to the baseline table of the project (created when\n"
     "                  missing, saved through a temporary file); unchanged when a report\n"
     "                  fails (default: none)\n"
     "output lines (16 fields): this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz,session,status,x,y,z\n"
     "  dx, dy, dz in m; covariances in the unit chosen; x, y, z the start point (B, L in\n"
     "  d.mmss and H in m); fields a report does not give are empty. Screening notes and\n"
     "  counts go to standard error. Pinnacle sessions are the last 5 characters of the\n"
     "  file name, CosaGPS sessions s1, s2, ... from the headers; LGO and TGO give none.\n"
     "  Pinnacle screening (notes only, every baseline is kept): partial solutions, RDOP\n"
     "  above 0.4, ratio below 0.9, baseline standard deviation not below 3 mm + 1 ppm.\n"},
    {"gnss", "project", gnssProject, "list P.GA",
     "The tables of a GNSS project (.GA) with their row counts.\n"
     "output: table,rows   one line a table, in file order, under a header line\n"},
    {"gnss", "export", gnssExport, "[--format kvt|cosa|eygps] P.GA",
     "The baselines of a GNSS project (.GA) as text.\n"
     "options:\n"
     "  --format F      kvt: this,that,DX,DY,DZ,Dxx,Dyy,Dzz,Dxy,Dxz,Dyz,sessn (commas);\n"
     "                  cosa: this that DX DY DZ Dxx Dyy Dzz Dxy Dxz Dyz;\n"
     "                  eygps: this that DX DY DZ Dxx Dxy Dxz Dyy Dyz Dzz (default kvt)\n"
     "  components in m, covariances in cm2, numbers with all their digits\n"},
    {"gnss", "check", gnssCheck,
     "P.GA|--vct BASELINES.VCT [--repeat] [--loops] [--a MM --b PPM --k-sync K --k-async K] "
     "[--table repeat|loops]",
     "Repeat baselines and loop closures of a GNSS project (.GA) or a baseline text (.VCT,\n"
     "lines this,that,DX,DY,DZ,Dxx,Dyy,Dzz,Dxy,Dxz,Dyz[,sessn[,status]]). Baselines are turned\n"
     "to name order and empty sessions filled first; loops have three points.\n"
     "options:\n"
     "  --repeat        the repeat-baseline check (default: both checks)\n"
     "  --loops         the loop-closure check (default: both checks)\n"
     "  --a MM          fixed part of the chord error in mm (default: the project's grade, 5\n"
     "                  for --vct)\n"
     "  --b PPM         proportional part in ppm (default: the project's grade, 1 for --vct)\n"
     "  --k-sync K      synchronous loops: tolerance √N·σ/K (default 5)\n"
     "  --k-async K     asynchronous loops: √N·σ·K; repeats: √2·K·σ (default 2)\n"
     "  --table repeat  only the repeat groups: p1,p2,ws_mm,ds_mm,ok,count\n"
     "  --table loops   only the loop closures, one line a session combination:\n"
     "                  type,points,wx_mm,wy_mm,wz_mm,ws_mm,tol_mm,ok,length_m\n"
     "--table columns:\n"
     "  repeat: ws_mm longest minus shortest repeat, ds_mm its tolerance 2√2·σ (mm), ok 1\n"
     "  within and 0 beyond, count the number of repeats\n"
     "  loops: type sync or async, points joined by \"-\" in name order, closures in mm,\n"
     "  tol_mm the length tolerance of the loop's kind (√3·σ/K_sync or √3·K_async·σ), ok 1\n"
     "  when no component and not the length exceeds, length_m the loop's length in m\n"},
    {"gnss", "compare", gnssCompare, "[--fit none|stable|similarity] [--table] OLD.csv NEW.csv",
     "Comparison of a re-survey (NEW.csv) of a GNSS network with an earlier campaign\n"
     "(OLD.csv), both name,x,y lines (m, x north); every point of both files is a stable point.\n"
     "options:\n"
     "  --fit F         none: new minus earlier; stable: after the linearised fit (shift,\n"
     "                  small rotation, scale) onto the earlier coordinates; similarity: after\n"
     "                  a fitted similarity of any rotation (at least two points) (default none)\n"
     "  --table         only the table\n"
     "output lines: the table, then the fit's parameters, the along/across line and the number\n"
     "  of points beyond the 15 mm component limit\n"
     "table columns: name,dx_mm,dy_mm,dp_mm,along_mm,across_mm\n"
     "  dx_mm, dy_mm the differences after the fit less the earlier coordinates, dp_mm their\n"
     "  length (mm); along_mm, across_mm the split along the line of the points in file order\n"
     "  (across positive to the right); empty for a point of one file only\n"},
    {"gnss", "report", gnssReport, "P.GA OUT.XML",
     "The result XML report \"GNSS项目\" (Version 1.1) of a GNSS project (.GA): project and\n"
     "precision information, the baseline result, the geocentric, Gauss and independent grid\n"
     "tables with the weakest point and sides against the grade, the re-survey comparison\n"
     "and the repeat-baseline and loop-closure checks (run on the project's baselines).\n"
     "Tables are written compact (one attribute a field); \"创建时间\" is the time the project\n"
     "file was written.\n"
     "output: the name of the file written\n"},
    {"level", "adjust", levelAdjust,
     "[--weight n|s|s2] [--merge raw|weighted|mean] [--sigma0 M (per km, default 0.001)] "
     "[--no-overwrite] [--robust 0-4 [--times K]] [--stats] [--table [observations]] FILE",
     "Adjustment of a levelling network (observation text, .IN1).\n"
     "options:\n"
     "  --weight W      weights from station counts (n), section lengths (s) or squared lengths "
     "(s2)\n"
     "                  (default s)\n"
     "  --merge M       forward and backward runs: each as observed (raw), weighted mean "
     "(weighted)\n"
     "                  or plain mean (mean) (default weighted)\n"
     "  --sigma0 M      prior standard error of unit weight in m per km (per station with\n"
     "                  --weight n) (default 0.001)\n"
     "  --no-overwrite  keeps the raw observations of the text as they are (default: merged)\n"
     "  --robust S      robust scheme: 0 equivalent, 1 danish, 2 huber, 3 igg, 4 l1 (default: "
     "none)\n"
     "  --times K       rejection threshold of the robust scheme in standard errors (default "
     "1.5)\n" KVT_OBS_STATS_OPTIONS "  --table         print only the point table\n"
     "  --table observations  print only the statistics of the observations\n"
     "--table columns: name,H,mH_mm\n"
     "  H height in m; mH_mm its standard error in mm\n" KVT_OBS_TABLE_HELP
     "  obs the section; v, sigma_v, mdb and ext (a height) in mm\n"},
    {"level", "import", levelImport, "dini|gsi [--per station|line] FILE",
     "Records of a digital level (dini: DiNi, gsi: Leica GSI) as levelling observation lines.\n"
     "options:\n"
     "  --per P         one observation line a station record (station) or a levelling line "
     "(line)\n"
     "                  (default station)\n"
     "output lines: from,to,dh,S[,n]   dh in m, S in km\n"},
    {"level", "check", levelCheck, "[--grade NAME | --m MM] [--routes K] [--loops] [--table] FILE",
     "Forward/backward check of the sections and closures of routes between benchmarks and of\n"
     "loops (observation text with comments \"//\", or a .htr project).\n"
     "options:\n"
     "  --grade NAME    grade of the levelling: 二等, 城市二等, 三等, 四等, 五等 (M 1, 2, 3, 5,\n"
     "                  7.5 mm/km) (default: the text's M line, else 二等)\n"
     "  --m MM          accidental error per km M in mm instead of a grade\n"
     "  --routes K      route closures between benchmarks up to K apart in the point list\n"
     "                  (0: every pair; default 1)\n"
     "  --loops         loop closures\n"
     "                  (neither --routes nor --loops: both, routes with K = 1)\n"
     "  --table         print only the closures\n"
     "--table columns: kind,route,w_mm,tol_mm,ok,length_km\n"
     "  kind route or loop; route its points joined by →; w_mm the closure and tol_mm its\n"
     "  tolerance in mm; ok 1 within the tolerance, 0 beyond it; length_km in km\n"},
    {"level", "net", levelNet,
     "[--weight n|s|s2] [--sigma0 MM] [--corrections gravity,parallel,anomaly] [--stats] "
     "[--table [observations]] [--report OUT.docx|OUT.xlsx] FILE",
     "The levelling module's own adjustment of an observation text or a .htr project\n"
     "(forward and backward runs merged by weighted mean, benchmarks fixed).\n"
     "options:\n"
     "  --weight W      weights 1/n (n), 1/S (s) or 1/S² (s2) (default s)\n"
     "  --sigma0 MM     unit-weight error for the errors of heights, mm per km (per station\n"
     "                  with --weight n) (default: the a-posteriori one)\n"
     "  --corrections C a .htr project's gravity points: gravity computes the normal gravity\n"
     "                  and anomalies, parallel and anomaly correct the runs for the\n"
     "                  non-parallelism of level surfaces and the gravity anomaly before the\n"
     "                  adjustment (default none)\n" KVT_OBS_STATS_OPTIONS
     "  --table         print only the height table\n"
     "  --table observations  print only the statistics of the observations\n"
     "  --report OUT    also write the levelling window's batch report (批量报表, every part)\n"
     "                  as a document (.docx) or a workbook (.xlsx)\n"
     "--table columns: name,H,mh_mm\n"
     "  H height in m; mh_mm its standard error in mm (0 for benchmarks)\n" KVT_OBS_TABLE_HELP
     "  obs the section; v, sigma_v, mdb and ext (a height) in mm; the unit-weight error of the\n"
     "  heights' errors (--sigma0, else the a-posteriori one) is the a-priori one of w and mdb\n"},
    {"plane", "convert", planeConvert,
     "fsdi|tcas|south|suc [--heights] [--fixed MM] [--ppm PPM] [--stations] FILE",
     "Total-station records (fsdi, tcas, south, suc) as plane network text, or as levelling\n"
     "lines with --heights.\n"
     "options:\n"
     "  --heights       trigonometric height differences as levelling lines (default: network "
     "text)\n"
     "  --fixed MM      tcas: fixed part of the distance standard error in mm, 0-255 (default 2)\n"
     "  --ppm PPM       tcas: part proportional to the distance in ppm, 0-255 (default 2)\n"
     "  --stations      south with --heights: station counts instead of lengths (default lengths)\n"
     "output lines: network text (station, L direction d.mmss, S distance m), or from,to,dh,S\n"},
    {"plane", "adjust", planeAdjust,
     "[--helmert] [--dist-weight 0|1] [--no-average] [--k-sa K] [--max-rounds N] [--robust 0-4 "
     "[--times K]] [--stats] [--table [observations]] [--save-net FILE] FILE",
     "Adjustment of a plane direction-distance network (network text, .IN2/.XY).\n"
     "options:\n"
     "  --helmert       Helmert variance-component rounds (default off)\n"
     "  --dist-weight D distance weights: 0 from the distance standard errors, 1 equal (default "
     "0)\n"
     "  --no-average    uses each distance as observed (default: both directions averaged)\n"
     "  --k-sa K        factor of the a-priori direction/distance weighting (default 1)\n"
     "  --max-rounds N  further iteration rounds answered yes when the adjustment asks (default "
     "0)\n"
     "  --robust S      robust scheme: 0 equivalent, 1 danish, 2 huber, 3 igg, 4 l1 (default: "
     "none)\n"
     "  --times K       rejection threshold of the robust scheme in standard errors (default "
     "1.5)\n" KVT_OBS_STATS_OPTIONS "  --table         print only the point table\n"
     "  --table observations  print only the statistics of the observations\n"
     "  --save-net FILE writes the network result file (coordinates and their covariance in\n"
     "                  m2, known points zero) of the run; not with --robust\n"
     "--table columns: name,x,y,mx_mm,my_mm,E_mm,F_mm,phi_dms\n"
     "  x, y in m; mx_mm, my_mm standard errors in mm; E_mm, F_mm semi-axes of the error ellipse "
     "in\n"
     "  mm; phi_dms the azimuth of its major axis in d.mmss\n" KVT_OBS_TABLE_HELP
     "  obs the direction, distance or azimuth; v, sigma_v and mdb in seconds for directions and\n"
     "  azimuths, in mm for distances; ext (a point's shift) in mm\n"},
    {"plane", "closure", planeClosure, "[--grade NAME] [--table] FILE",
     "Loop and traverse closures of a plane network text (.IN2/.XY) found by the automatic\n"
     "search: loops, connecting traverses, traverses to a point and azimuth connections,\n"
     "each against twice its standard deviation from the a-priori errors (the largest\n"
     "coordinate closure of each loop and traverse is listed), then the angular precision\n"
     "from the angular closures.\n"
     "options:\n"
     "  --grade NAME    angle grade m_beta is compared with: 二等 (1.0\"), 三等 (1.8\"), 四等 "
     "(2.5\"),\n"
     "                  五等 (4.0\"), 5\"级, 7.5\"级, 10\"级 (default 三等)\n"
     "  --table         print only the closure table\n"
     "output lines: one result a closure and its route, then the search's summary lines\n"
     "--table columns: type,route,fx_mm,fy_mm,fs_mm,fa_sec,tol_a_sec,K,ok\n"
     "  type with the number of angles; fx_mm, fy_mm, fs_mm coordinate closures and their\n"
     "  length in mm; fa_sec angular closure and tol_a_sec its limit in seconds; K the relative\n"
     "  closure 1/K (limit 1/40000; ∞ for a closure of 0); ok √ within every limit, × beyond\n"
     "  one; empty where a kind of closure does not apply\n"},
    {"plane", "reduce", planeReduce,
     "[--height H0] [--cm D.MMSS] [--ellipsoid Y] [--constant K,PPM] FILE",
     "The plane network text with its distances and directions reduced, as a network text\n"
     "that `plane adjust` reads. Point heights come from a fourth field of the known-point\n"
     "lines (name,x,y,H); grid coordinates from the known points and the approximate ones.\n"
     "options:\n"
     "  --height H0     reduces distances to the projection surface of height H0 in m, -20000 "
     "to\n"
     "                  20000 (default: no height reduction)\n"
     "  --cm D.MMSS     the coordinates are Gauss grid coordinates of this central meridian "
     "(false\n"
     "                  easting 500 km): distances are reduced to the grid and directions get "
     "the\n"
     "                  arc-to-chord reduction (default: neither)\n"
     "  --ellipsoid Y   with --cm, the reference ellipsoid by year: 1954, 1980, 1984, 1990 or "
     "2000\n"
     "                  (default 2000)\n"
     "  --constant K,PPM addition constant in mm and multiplication constant in ppm applied "
     "first\n"
     "                  (default none)\n"
     "output lines: the network text; notes on the reduction go to standard error\n"},
    {"plane", "approx", planeApprox, "[--table] FILE",
     "Approximate coordinates of a plane network text (.IN2/.XY) by geometric constructions.\n"
     "Exit status 1 when some points could not be placed (the table is printed all the same).\n"
     "options:\n"
     "  --table         print only the point table\n"
     "output lines: 近似坐标计算完成！ or 近似坐标计算未完成！, then name x y a point\n"
     "--table columns: name,x,y,how\n"
     "  x, y in m (empty when the point could not be placed); how the construction that placed\n"
     "  it: known, polar, triangulation, far-azimuth, ray, distance, free-station, resection,\n"
     "  or empty\n"},
    {"plane", "net", planeNet,
     "[--helmert] [--prior|--posterior] [--dist-model 0|1] [--robust S] [--stats] "
     "[--table points|relative|observations] [--save-net FILE] [--report OUT.docx|OUT.xlsx] FILE",
     "The plane module's adjustment run on a network text (.IN2/.XY): fixed distances and\n"
     "azimuths (error 0) as conditions, forward and backward distances merged first, A lines\n"
     "without an error observed with the direction error; prints the report 控制网平差综合信息.\n"
     "options:\n"
     "  --helmert       Helmert balancing of directions against distances (default off)\n"
     "  --prior         result precisions from the a-priori unit-weight error Ma\n"
     "  --posterior     from the a-posteriori one (the default)\n"
     "  --dist-model M  distance errors: 0 Ms=sqrt(A*A+B*B*S*S), 1 Ms=A+B*S (default 0)\n"
     "  --robust S      robust run instead, scheme 0 equivalent, 1 danish, 2 huber, 3 igg;\n"
     "                  prints its report and name,x,y lines (default: none); with --stats\n"
     "                  the statistics after them, from the run's final "
     "weights\n" KVT_OBS_STATS_OPTIONS
     "  --table T       points: the point table; relative: every observed line; observations:\n"
     "                  the statistics of the observations\n"
     "  --save-net FILE writes the network result file (coordinates and their covariance in\n"
     "                  m2, known points zero), the file 保存控制网数据 writes; not with --robust\n"
     "  --report OUT    also write the plane window's report (输出报告, every part; the\n"
     "                  network named after FILE) as a document (.docx) or a workbook (.xlsx)\n"
     "--table points columns: name,X,Y,Mx_mm,My_mm,Mp_mm,E_mm,F_mm,T_dms\n"
     "  X, Y in m; Mx, My, Mp standard errors and E, F error-ellipse semi-axes in mm; T the\n"
     "  azimuth of E in d.mmss; the error columns empty for known points\n"
     "--table relative columns: station,target,distance,MS_mm,K,azimuth_dms,Ma_sec\n"
     "  distance in m and its error MS in mm, K the relative precision 1/K (0 when MS is 0,\n"
     "  at most 1000000); azimuth in d.mmss and its error in seconds\n" KVT_OBS_TABLE_HELP
     "  obs the direction, distance or azimuth; v, sigma_v and mdb in seconds for directions and\n"
     "  azimuths, in mm for distances; ext (a point's shift) in mm; Ma the a-priori unit weight\n"},
    {"plane", "compare", planeCompare,
     "[--fit none|stable|similarity] [--stable A,B,...] OLD.csv NEW.csv",
     "Comparison of a re-survey (NEW.csv) with an earlier survey (OLD.csv) of a control\n"
     "network, both name,x,y lines (m, x north): directly, after the linearised fit onto the\n"
     "stable points (small rotations, with scale) or after a similarity fit (any rotation).\n"
     "options:\n"
     "  --fit F         none, stable or similarity (default none)\n"
     "  --stable LIST   the stable points, names separated by commas (default: every point of\n"
     "                  both surveys)\n"
     "output lines: the table, then the fit's transformation parameters\n"
     "table columns: name,stable,xd,yd,xf,yf,x,y,dx_mm,dy_mm\n"
     "  xd, yd earlier and xf, yf new coordinates, x, y the new ones after the fit (m); dx_mm,\n"
     "  dy_mm the differences after the fit less the earlier ones in mm; stable √ for a stable\n"
     "  point; empty where a point is missing from one survey\n"},
    {"plane", "deform", planeDeform,
     "[--alpha A] [--stable A,B,...] [--scale] [--table points|test] OLD.bin NEW.bin",
     "Deformation analysis of two campaigns of one control network from their network result\n"
     "files (--save-net, 保存控制网数据): the global congruence test T = d'Cd+d of the\n"
     "coordinate differences against chi2(h, 1-A), h the rank of Cd, and, while it rejects,\n"
     "the removal of the point that lowers T most (marked moved). The files' covariances are\n"
     "taken as known and the campaigns as independent (Cd = C1 + C2); names match with letter\n"
     "case ignored; points with zero variance in both files are known points and not tested.\n"
     "When the campaigns are not held at the same known points, or with --stable or --scale,\n"
     "the differences are first referred to the stable points by an S-transformation.\n"
     "options:\n"
     "  --alpha A       significance level of the test, 0 < A < 1 (default 0.05)\n"
     "  --stable LIST   the stable points of the S-transformation, names separated by commas\n"
     "                  (default: every tested point)\n"
     "  --scale         the S-transformation removes a scale difference as well (default:\n"
     "                  translation and rotation)\n"
     "  --table T       test: the global test only; points: the point table only\n"
     "--table test columns: T,h,critical,alpha,congruent\n"
     "  the first (global) test: T and its critical value chi2(h, 1-alpha); congruent 1 when\n"
     "  T does not exceed it, 0 otherwise\n"
     "--table points columns: name,dx_mm,dy_mm,dp_mm,E_mm,F_mm,T_dms,order,state\n"
     "  dx, dy the later minus the earlier coordinates (after the S-transformation) and dp\n"
     "  their length in mm; E, F the semi-axes of the 95 % confidence ellipse of the\n"
     "  displacement in mm and T the azimuth of E in d.mmss (empty for known points); order\n"
     "  the order of removal (empty for points never removed); state 已知, 稳定 or 移动\n"
     "Exit status 0 whether or not the campaigns are congruent.\n"},
    {"road", "new", roadNew,
     "(--jd JD.txt | --hwjd HWJD.txt | --elements ELM.txt) [--breaks CHN.txt] [--dk NAME] "
     "[--profile PROFILE.txt] FILE.rd",
     "A road project file from a table of intersection points or of elements.\n"
     "options:\n"
     "  --jd FILE       jdName,X,Y,R,L1,L2 (m)\n"
     "  --hwjd FILE     JDname,X,Y,JDCOuter,R,LS1,LS2,A1,A2 (m)\n"
     "  --elements FILE the element table as `road elements` prints it\n"
     "  --breaks FILE   chainage breaks K1,K2C,K2[,kin] (default none)\n"
     "  --dk NAME       chain name of printed chainages (default DK)\n"
     "  --profile FILE  vertical profile chainage,height[,R] (m): grade points in chainage "
     "order,\n"
     "                  printed or continuous chainages, R the vertical curve's radius "
     "(default none)\n"
     "output line: the file written\n"},
    {"road", "elements", roadElements, "FILE.rd",
     "The element table of a road project.\n"
     "output lines: num,curvename,chn,x,y,b,s,line,turn,R,R2,angle   chainages and lengths in m,\n"
     "  azimuths and angles in d.mmss\n"},
    {"road", "point", roadPoint, "[--ignore-chain] [--table] FILE.rd (CHAINAGE OFFSET | -)",
     "Coordinates of a point given by chainage and offset; \"-\" reads CHAINAGE,OFFSET lines.\n"
     "options:\n"
     "  --ignore-chain  a printed chainage need not carry the road's chain name (default: it "
     "must)\n"
     "  --table         prints a header line first\n"
     "--table columns: x,y,azimuth_dms\n"
     "  x, y in m; azimuth_dms the azimuth of the centre line in d.mmss\n"},
    {"road", "station", roadStation, "[--table] FILE.rd (X Y | -)",
     "Chainage and offset of a point X Y (m); \"-\" reads X,Y lines.\n"
     "options:\n"
     "  --table         prints a header line first\n"
     "--table columns: chainage,offset\n"
     "  continuous chainage in m; offset in m, right of the centre line positive\n"},
    {"road", "printed", roadPrinted, "[--table] FILE.rd (VALUE | -)",
     "The printed chainage of a continuous chainage VALUE (m); \"-\" reads one value a line.\n"
     "options:\n"
     "  --table         prints a header line first\n"
     "--table columns: printed\n"},
    {"road", "continuous", roadContinuous, "[--ignore-chain] [--table] FILE.rd (TEXT | -)",
     "The continuous chainage (m) of a printed chainage TEXT; \"-\" reads one text a line.\n"
     "options:\n"
     "  --ignore-chain  the chain name need not match (default: it must)\n"
     "  --table         prints a header line first\n"
     "--table columns: continuous\n"},
    {"road", "profile", roadProfile, "[--ignore-chain] [--table] FILE.rd (CHAINAGE... | -)",
     "Design elevations of the vertical profile at chainages, printed or continuous; \"-\" "
     "reads\n"
     "one chainage a line. Beyond either end of the profile the height of its end.\n"
     "options:\n"
     "  --ignore-chain  a printed chainage need not carry the road's chain name (default: it "
     "must)\n"
     "  --table         prints a header line first\n"
     "--table columns: chainage,H\n"
     "  continuous chainage in m (4 decimals); H the design elevation in m (6 decimals)\n"},
    {"road", "stakes", roadStakes,
     "[--ignore-chain] [--table] FILE.rd --from C --to C --step S [--offsets E,...]",
     "Stakes from chainage C to C at a step: centre and side stakes with coordinates, "
     "elevation\n"
     "and tangent azimuth.\n"
     "options:\n"
     "  --from C        first chainage, printed or continuous (required)\n"
     "  --to C          last chainage, printed or continuous (required); no stake beyond it\n"
     "  --step S        step in m (required); 0 gives the stakes of the first chainage only; "
     "at most\n"
     "                  100000 stakes\n"
     "  --offsets E,... offsets in m, right of the centre line positive (default 0)\n"
     "  --ignore-chain  a printed chainage need not carry the road's chain name (default: it "
     "must)\n"
     "  --table         prints a header line first\n"
     "--table columns: chainage_text,offset,X,Y,H,azimuth_dms\n"
     "  printed chainage; offset, X, Y in m; H the design elevation in m (empty without a "
     "profile);\n"
     "  azimuth_dms the tangent azimuth of the centre line in d.mmss\n"},
    {"road", "landxml-export", roadLandXmlExport, "FILE.rd OUT.xml",
     "The centre line of a road project as a LandXML 1.2 alignment: lines, circular arcs and\n"
     "clothoid spirals, the chainage breaks as station equations and the vertical profile as "
     "PVIs\n"
     "with circular vertical curves (stations are continuous chainages, points northing "
     "easting).\n"
     "output line: OUT.xml: the counts written\n"},
    {"road", "landxml-import", roadLandXmlImport, "IN.xml FILE.rd",
     "The first alignment of a LandXML 1.2 file as the centre line of a road project (the "
     "project\n"
     "is made, or its centre line, chainage breaks and profile replaced when it exists).\n"
     "output line: FILE.rd: the counts read\n"},
    {"tunnel", "new", tunnelNew, "--road ROAD.rd --design DESIGN.txt [--from CHAINAGE] PROJECT.tp",
     "A tunnel cross-section project from a road project and one design section.\n"
     "options:\n"
     "  --road FILE      the road project whose element table, profile and chainage breaks\n"
     "                   the sections are placed with\n"
     "  --design FILE    the design section, lines num,type,H,S,R,a: type P (start point),\n"
     "                   L (straight to H,S), DL (straight by R = dS, a = dH), R (arc about the\n"
     "                   centre H,S, a = clockwise sweep d.mmss), TR (arc tangent to the arc\n"
     "                   before, radius R, sweep a); H, S in m relative to the design elevation\n"
     "  --from CHAINAGE  printed chainage from which the section applies (default: the start\n"
     "                   of the road)\n"
     "output lines: the project written, then the design section file beside it (.DES)\n"},
    {"tunnel", "analyse", tunnelAnalyse, "[--table [points]] PROJECT.tp SECTIONS.txt",
     "Over- and under-break of measured sections: every \"CHA-\" block of the section text\n"
     "(header 0,station X,station Y,station H,CHA-chainage; points num,X,Y,H) is brought into\n"
     "the section plane at its chainage, turned clockwise, and compared with the design section\n"
     "valid there, placed at the design elevation. Over-break (outside the design line) is\n"
     "negative, under-break positive. A section whose chainage is not on the centre line, or\n"
     "that has no design elevation or design section, is named on standard error and skipped\n"
     "(exit 1).\n"
     "options:\n"
     "  --table         print only the section table\n"
     "  --table points  print only the point table\n"
     "output lines: per section its chainage, design elevation and design file, then the areas\n"
     "  and the extreme and average values\n"
     "--table columns: chainage,over_m2,under_m2,max_over_m,max_under_m\n"
     "  areas in m² (empty when the measured line does not meet the design line twice), values\n"
     "  in m\n"
     "--table points columns: chainage,num,S,H,value_m\n"
     "  S offset right of the centre line and H height in m, value_m the point's over/under\n"
     "  value in m\n"},
    {"draw", "dxf", drawDxf, "[--layer NAME] IN.tm OUT.dxf",
     "A drawing held as text-graphics lines written as a DXF file (texts in the Chinese code "
     "page).\n"
     "options:\n"
     "  --layer NAME    layer of the entities (default MyLayer99)\n"
     "output line: OUT.dxf: N entities\n"},
    {"draw", "run", drawRun, "FILE.tm COMMANDS.txt [--save OUT.tm] [--table]",
     "Runs drafting command lines on a drawing: BP,x,y,a  PN,name  AD,angle,distance  "
     "FR,forward,right  L,d  R,d  RA,radius,angle (angles d.mmss, lengths m; radius negative "
     "turning left).\n"
     "The base point starts at (0, 0) with heading 0; the first point is named 1.\n"
     "options:\n"
     "  --save OUT.tm   writes the drawing with the lines drawn\n"
     "  --table         prints only the points under a header\n"
     "output lines: name,x ,y,heading   one per point reached; with --save also OUT.tm: N lines\n"
     "--table columns: name,x,y,heading_dms\n"
     "  x, y in m (4 decimals); heading_dms the heading at the point in d.mmss (5 decimals)\n"},
    {"draw", "gpx", drawGpx,
     "FILE.tm --cm D.MMSS [--ellipsoid Y] [--height H] [--yoffset KM] OUT.gpx",
     "The drawing's points (its point definitions) written as GPX waypoints.\n"
     "options:\n"
     "  --ellipsoid Y   reference ellipsoid by year: 1954, 1980, 1984, 1990 or 2000 (default "
     "2000)\n"
     "  --cm D.MMSS     central meridian in d.mmss (required)\n"
     "  --height H      height of the projection surface in m, -20000 to 20000 (default 0)\n"
     "  --yoffset KM    false easting in km (default 500)\n"
     "output line: OUT.gpx: N points   latitude and longitude with 6 decimals of a degree\n"},
    {"tunnel", "breakthrough", tunnelBreakthrough,
     "--road R.rd --net NET.bin --chainage C --portals A,A2,B,B2 [--entrance C] [--exit C] "
     "[--name TEXT] [--width W] [--clearance C] [--radius R] [--adopted MA,MB] "
     "[--coord-error MC] [--method rigorous|approximate] [--mq MQ] [--mo MO] [--straight S] "
     "[--curve S] [--k K] [--angle-precision SEC] [--table] [--xml OUT.xml] "
     "[--report OUT.docx|OUT.xlsx]",
     "Breakthrough error estimate of a tunnel driven from two portals: the outside share from\n"
     "the covariance of the surface network (network result file), its allocation against the\n"
     "allowed lateral error, and the angle precision of a simulated inside traverse along the\n"
     "centre line of a road project.\n"
     "options:\n"
     "  --road R.rd     road project with the centre line (required)\n"
     "  --net NET.bin   network result file: names, coordinates, covariance in m² (required)\n"
     "  --chainage C    printed chainage of the breakthrough point (chain name ignored; required)\n"
     "  --portals LIST  entrance portal, its backsight, exit portal, its backsight: four point\n"
     "                  names of the network file (required)\n"
     "  --entrance C    printed chainage of the entrance (default: where the entrance portal\n"
     "                  point lies beside the centre line)\n"
     "  --exit C        printed chainage of the exit (default: likewise the exit portal)\n"
     "  --name TEXT     tunnel name (default none)\n"
     "  --width W       tunnel width in m (default 8)\n"
     "  --clearance C   least clearance of a sight line from the wall in m (default 0.2)\n"
     "  --radius R      smallest curve radius in m (default 1000)\n"
     "  --adopted MA,MB adopted orientation errors at the entrance and exit in seconds\n"
     "                  (approximate method; default 1.0,1.0)\n"
     "  --coord-error MC coordinate error of the portals in mm (approximate method; default 20)\n"
     "  --method M      estimate the allocation and the report take: rigorous or approximate\n"
     "                  (default rigorous)\n"
     "  --mq MQ         total allowed lateral error in mm (default 65)\n"
     "  --mo MO         outside share in mm (default: the lateral error of --method)\n"
     "  --straight S    inside traverse leg on straights in m (default 400)\n"
     "  --curve S       inside traverse leg on curves in m (default 300)\n"
     "  --k K           distance precision 1/K (default 20000)\n"
     "  --angle-precision SEC adopted inside angle precision in seconds (default: the computed\n"
     "                  single-traverse precision)\n"
     "  --xml OUT.xml   writes the report KVT隧道贯通预计\n"
     "  --report OUT    writes the report of the window's 输出报告 as a document (.docx) or a\n"
     "                  workbook (.xlsx)\n"
     "  --table         prints only the table line\n"
     "output lines: the chainages and lengths, the breakthrough point and face azimuth, the\n"
     "  longest sight on the curve, per portal the distance and azimuth to the breakthrough\n"
     "  point and the orientation line's length and azimuth error, the approximate and rigorous\n"
     "  outside estimates, Mq, Mo and Mi, the traverse sums, the inside angle precision, the\n"
     "  inside and total lateral errors\n"
     "--table columns: outside_lateral_mm,outside_longitudinal_mm,inside_lateral_mm,"
     "total_lateral_mm\n"
     "  the outside figures from the rigorous estimate; inside: the traverse's lateral error with\n"
     "  the adopted angle precision and 1/K; total: the root of the sum of their squares (mm)\n"
     "exit status 1 when Mo exceeds Mq or Mi is too small for the distance precision\n"},
    {"project", "list", projectList, "[--table] FILE",
     "The parts of a project container file.\n"
     "options:\n"
     "  --table         comma-separated lines under a header\n"
     "--table columns: part,offset,length,kind,name,count\n"
     "  offset and length in bytes; kind table or text; name of a table; count of records or "
     "lines\n"},
    {"project", "unpack", projectUnpack, "FILE DIR",
     "Writes each part of a project container file into the folder DIR.\n"
     "output lines: the files written\n"},
    {"project", "pack", projectPack, "OUT PART...",
     "Joins the files PART... into the project container file OUT.\n"
     "output line: OUT: N parts, M bytes\n"},
    {"table", "export", tableExport, "TABLE.xml [--xlsx OUT.xlsx] [--docx OUT.docx]",
     "A table file as a workbook and/or a document.\n"
     "options:\n"
     "  --xlsx OUT.xlsx workbook to write (one of --xlsx, --docx required)\n"
     "  --docx OUT.docx document to write\n"
     "output lines: the files written\n"},
};

void printHelp(std::ostream& os) {
  os << "KVT " KVT_VERSION_TEXT
        " - engineering-survey data workbench, batch interface\n\n"
        "usage: kvtc MODULE VERB [options] FILE     (FILE - reads standard input)\n"
        "       kvtc --help | --version\n\n"
        "verbs:\n";
  for (const Verb& v : kVerbs)
    os << "  kvtc " << v.module << ' ' << v.verb << ' ' << v.usage << '\n';
  os << "\nReport lines go to standard output; --table prints only the result table as\n"
        "comma-separated lines under one header line.\n"
        "Exit status: 0 success, 1 computation failed, 2 usage or input error.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  installOutputGuard();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp(std::cerr);
    return exitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    printHelp(std::cout);
    return finishOutput("kvtc");
  }
  if (args[0] == "--version") {
    std::cout << "kvtc " KVT_VERSION_TEXT "\n";
    return finishOutput("kvtc");
  }
  if (args.size() < 2) {
    std::cerr << "kvtc: missing verb after " << args[0] << " (see kvtc --help)\n";
    return exitUsage;
  }
  for (const Verb& v : kVerbs) {
    if (args[0] == v.module && args[1] == v.verb) {
      if (std::find(args.begin() + 2, args.end(), "--help") != args.end()) {
        std::cout << "usage: kvtc " << v.module << ' ' << v.verb << ' ' << v.usage << "\n\n"
                  << v.help;
        return finishOutput("kvtc");
      }
      const std::string who = std::string("kvtc ") + v.module + " " + v.verb;
      int status = exitOk;
      try {
        status = v.run(std::vector<std::string>(args.begin() + 2, args.end()));
      } catch (const UsageError& e) {
        std::cerr << who << ": " << e.what() << '\n';
        status = exitUsage;
      } catch (const std::exception& e) {
        std::cerr << who << ": " << e.what() << '\n';
        status = exitFailed;
      }
      // What was written stays written; a refused or failed output makes a success a failure.
      const int output = finishOutput(who);
      return status != exitOk ? status : output;
    }
  }
  std::cerr << "kvtc: unknown command: " << args[0] << ' ' << args[1] << " (see kvtc --help)\n";
  return exitUsage;
}
