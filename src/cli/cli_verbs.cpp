// The verbs of kvtc in the order `kvtc --help` lists them.
#include "cli/cli_verbs.h"

#include <iterator>

#include "cli/cli_obs_stats.h"

namespace kvt::cli {

namespace {

// The option tables it names are constants, set before any of this is made.
const Verb kVerbs[] = {
    {"geo", "xyz2blh", geoXyz2blh, geoXyz2blhOptions,
     "[--ellipsoid 1954|1980|1984|1990|2000] [FILE]",
     "Geocentric X,Y,Z into latitude, longitude and ellipsoidal height.\n"
     "input lines: name,X,Y,Z (m); FILE - or no FILE reads standard input\n",
     "output lines: name,B,L,H   B, L in d.mmss (6 decimals), H in m (4 decimals)\n"},
    {"geo", "blh2xyz", geoBlh2xyz, geoBlh2xyzOptions,
     "[--ellipsoid 1954|1980|1984|1990|2000] [FILE]",
     "Latitude, longitude and ellipsoidal height into geocentric X,Y,Z.\n"
     "input lines: name,B,L[,H]   B, L in d.mmss, H in m (default 0)\n",
     "output lines: name,X,Y,Z   in m (4 decimals)\n"},
    {"geo", "bl2xy", geoBl2xy, geoBl2xyOptions,
     "[--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]",
     "Latitude and longitude into grid coordinates (Gauss-Krueger, or UTM with --utm).\n"
     "input lines: name,B,L[,h]   B, L in d.mmss; h (m) is carried through unchanged\n",
     "output lines: name,x,y[,h]   x north, y east (with the false easting), in m (4 "
     "decimals)\n"},
    {"geo", "xy2bl", geoXy2bl, geoXy2blOptions,
     "[--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]",
     "Grid coordinates into latitude and longitude (Gauss-Krueger, or UTM with --utm).\n"
     "input lines: name,x,y[,h]   x north, y east with the false easting, in m; h carried "
     "through\n",
     "output lines: name,B,L[,h]   B, L in d.mmss (6 decimals)\n"},
    {"geo", "fit7", geoFit7, geoFit7Options, "[--table] SOURCE TARGET",
     "Seven-parameter (Bursa) transformation fitted to the points common to two files.\n"
     "input lines of SOURCE and TARGET: name,X,Y,Z (m); one of them may be - (standard input)\n",
     "--table columns: m(ppm),ex(s),ey(s),ez(s),dX(m),dY(m),dZ(m),sigma0(m)\n"
     "  scale in ppm, rotations in arc seconds, shifts in m, standard error of unit weight in "
     "m\n"},
    {"gnss", "adjust3d", gnssAdjust3d, gnssAdjust3dOptions,
     "[--scale] [--rotation] [--robust 0-4 [--times K]] [--stats] [--table [observations]] FILE",
     "Three-dimensional adjustment of a GNSS baseline network.\n",
     "--table columns: name,X,Y,Z,mX_cm,mY_cm,mZ_cm\n"
     "  X, Y, Z geocentric coordinates in m; mX_cm, mY_cm, mZ_cm their standard errors in "
     "cm\n" KVT_OBS_TABLE_HELP
     "  obs the baseline and component (dx, dy, dz); v, sigma_v, mdb and ext in mm\n"},
    {"gnss", "adjust2d", gnssAdjust2d, gnssAdjust2dOptions,
     "[--scale] [--rotation] [--robust 0-4 [--times K]] [--stats] [--table [observations]] FILE",
     "Two-dimensional adjustment of a GNSS baseline network on the ellipsoid.\n",
     "--table columns: name,B_dms,L_dms,mB,mL\n"
     "  B_dms, L_dms latitude and longitude in d.mmss; mB, mL their standard errors in "
     "mm\n" KVT_OBS_TABLE_HELP
     "  obs the baseline and component (dB, dL); v, sigma_v, mdb and ext in mm on the ground\n"},
    {"gnss", "adjust", gnssAdjust, gnssAdjustOptions,
     "P.GA --3d [--free|--datum NAME|--constrained] [--scale] [--rotation] [--stats] [--table "
     "xyz|blh|grid|observations] [--save-net FILE] [--report OUT.docx|OUT.xlsx]\n"
     "       kvtc gnss adjust P.GA --2d [--derived|--direct] [--scale] [--rotation] [--stats] "
     "[--table grid|observations] [--save-net FILE] [--report OUT.docx|OUT.xlsx]\n"
     "       kvtc gnss adjust --vct BASELINES.VCT --known POINTS.txt [--ellipsoid NAME] [--cm "
     "D.MMSS] [options above]",
     "The GNSS module's adjustment of a project's baselines (or of a baseline text with a\n"
     "known-point list): three-dimensional in the earth-centred frame, results carried to\n"
     "latitude/longitude and the Gauss grid with their covariances; or two-dimensional in a "
     "grid.\n"
     "The project's network precision gives the prior unit-weight error.\n",
     "--table columns:\n"
     "  xyz   name,X,Y,Z,mx_mm,my_mm,mz_mm   geocentric coordinates in m, standard errors in mm\n"
     "  blh   name,B_dms,L_dms,H             latitude, longitude in d.mmss, height in m\n"
     "  grid  name,x,y,Mx_mm,My_mm,E_mm,F_mm grid north, east in m; standard errors and error\n"
     "                                       ellipse semi-axes in mm (0 for known "
     "points)\n" KVT_OBS_TABLE_HELP
     "  obs the baseline (with its session) and component (dx, dy, dz; 2D grid dx, dy);\n"
     "  v, sigma_v, mdb and ext in mm; the network precision's sigma0 the a-priori unit "
     "weight\n"},
    {"gnss", "import", gnssImport, gnssImportOptions,
     "pinnacle|lgo|tgo|cosa REPORT... [--unit m2|cm2] [--project P.GA]",
     "Processed baselines from receiver report files into extracted baseline lines.\n"
     "report kinds: pinnacle (PROCESSED VECTORS reports), lgo, tgo, cosa (*.3DGPSVector)\n",
     "output lines (16 fields): this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz,session,status,x,y,z\n"
     "  dx, dy, dz in m; covariances in the unit chosen; x, y, z the start point (B, L in\n"
     "  d.mmss and H in m); fields a report does not give are empty. Screening notes and\n"
     "  counts go to standard error. Pinnacle sessions are the last 5 characters of the\n"
     "  file name, CosaGPS sessions s1, s2, ... from the headers; LGO and TGO give none.\n"
     "  Pinnacle screening (notes only, every baseline is kept): partial solutions, RDOP\n"
     "  above 0.4, ratio below 0.9, baseline standard deviation not below 3 mm + 1 ppm.\n"},
    {"gnss", "project", gnssProject, gnssProjectOptions, "list P.GA",
     "The tables of a GNSS project (.GA) with their row counts.\n"
     "output: table,rows   one line a table, in file order, under a header line\n",
     ""},
    {"gnss", "export", gnssExport, gnssExportOptions, "[--format kvt|cosa|eygps] P.GA",
     "The baselines of a GNSS project (.GA) as text.\n",
     "  components in m, covariances in cm2, numbers with all their digits\n"},
    {"gnss", "check", gnssCheck, gnssCheckOptions,
     "P.GA|--vct BASELINES.VCT [--repeat] [--loops] [--a MM --b PPM --k-sync K --k-async K] "
     "[--table repeat|loops]",
     "Repeat baselines and loop closures of a GNSS project (.GA) or a baseline text (.VCT,\n"
     "lines this,that,DX,DY,DZ,Dxx,Dyy,Dzz,Dxy,Dxz,Dyz[,sessn[,status]]). Baselines are turned\n"
     "to name order and empty sessions filled first; loops have three points.\n",
     "--table columns:\n"
     "  repeat: ws_mm longest minus shortest repeat, ds_mm its tolerance 2√2·σ (mm), ok 1\n"
     "  within and 0 beyond, count the number of repeats\n"
     "  loops: type sync or async, points joined by \"-\" in name order, closures in mm,\n"
     "  tol_mm the length tolerance of the loop's kind (√3·σ/K_sync or √3·K_async·σ), ok 1\n"
     "  when no component and not the length exceeds, length_m the loop's length in m\n"},
    {"gnss", "compare", gnssCompare, gnssCompareOptions,
     "[--fit none|stable|similarity] [--table] OLD.csv NEW.csv",
     "Comparison of a re-survey (NEW.csv) of a GNSS network with an earlier campaign\n"
     "(OLD.csv), both name,x,y lines (m, x north); every point of both files is a stable "
     "point.\n",
     "output lines: the table, then the fit's parameters, the along/across line and the number\n"
     "  of points beyond the 15 mm component limit\n"
     "table columns: name,dx_mm,dy_mm,dp_mm,along_mm,across_mm\n"
     "  dx_mm, dy_mm the differences after the fit less the earlier coordinates, dp_mm their\n"
     "  length (mm); along_mm, across_mm the split along the line of the points in file order\n"
     "  (across positive to the right); empty for a point of one file only\n"},
    {"gnss", "report", gnssReport, gnssReportOptions, "P.GA OUT.XML",
     "The result XML report \"GNSS项目\" (Version 1.1) of a GNSS project (.GA): project and\n"
     "precision information, the baseline result, the geocentric, Gauss and independent grid\n"
     "tables with the weakest point and sides against the grade, the re-survey comparison\n"
     "and the repeat-baseline and loop-closure checks (run on the project's baselines).\n"
     "Tables are written compact (one attribute a field); \"创建时间\" is the time the project\n"
     "file was written.\n"
     "output: the name of the file written\n",
     ""},
    {"level", "adjust", levelAdjust, levelAdjustOptions,
     "[--weight n|s|s2] [--merge raw|weighted|mean] [--sigma0 M (per km, default 0.001)] "
     "[--no-overwrite] [--robust 0-4 [--times K]] [--stats] [--table [observations]] FILE",
     "Adjustment of a levelling network (observation text, .IN1).\n",
     "--table columns: name,H,mH_mm\n"
     "  H height in m; mH_mm its standard error in mm\n" KVT_OBS_TABLE_HELP
     "  obs the section; v, sigma_v, mdb and ext (a height) in mm\n"},
    {"level", "import", levelImport, levelImportOptions, "dini|gsi [--per station|line] FILE",
     "Records of a digital level (dini: DiNi, gsi: Leica GSI) as levelling observation lines.\n",
     "output lines: from,to,dh,S[,n]   dh in m, S in km\n"},
    {"level", "check", levelCheck, levelCheckOptions,
     "[--grade NAME | --m MM] [--routes K] [--loops] [--table] FILE",
     "Forward/backward check of the sections and closures of routes between benchmarks and of\n"
     "loops (observation text with comments \"//\", or a .htr project).\n",
     "--table columns: kind,route,w_mm,tol_mm,ok,length_km\n"
     "  kind route or loop; route its points joined by →; w_mm the closure and tol_mm its\n"
     "  tolerance in mm; ok 1 within the tolerance, 0 beyond it; length_km in km\n"},
    {"level", "net", levelNet, levelNetOptions,
     "[--weight n|s|s2] [--sigma0 MM] [--corrections gravity,parallel,anomaly] [--stats] "
     "[--table "
     "[observations]] [--report OUT.docx|OUT.xlsx] FILE",
     "The levelling module's own adjustment of an observation text or a .htr project\n"
     "(forward and backward runs merged by weighted mean, benchmarks fixed).\n",
     "--table columns: name,H,mh_mm\n"
     "  H height in m; mh_mm its standard error in mm (0 for benchmarks)\n" KVT_OBS_TABLE_HELP
     "  obs the section; v, sigma_v, mdb and ext (a height) in mm; the unit-weight error of the\n"
     "  heights' errors (--sigma0, else the a-posteriori one) is the a-priori one of w and "
     "mdb\n"},
    {"plane", "convert", planeConvert, planeConvertOptions,
     "fsdi|tcas|south|suc [--heights] [--fixed MM] [--ppm PPM] [--stations] FILE",
     "Total-station records (fsdi, tcas, south, suc) as plane network text, or as levelling\n"
     "lines with --heights.\n",
     "output lines: network text (station, L direction d.mmss, S distance m), or from,to,dh,S\n"},
    {"plane", "adjust", planeAdjust, planeAdjustOptions,
     "[--helmert] [--dist-weight 0|1] [--no-average] [--k-sa K] [--max-rounds N] [--robust 0-4 "
     "[--times K]] [--stats] [--table [observations]] [--save-net FILE] FILE",
     "Adjustment of a plane direction-distance network (network text, .IN2/.XY).\n",
     "--table columns: name,x,y,mx_mm,my_mm,E_mm,F_mm,phi_dms\n"
     "  x, y in m; mx_mm, my_mm standard errors in mm; E_mm, F_mm semi-axes of the error ellipse "
     "in\n"
     "  mm; phi_dms the azimuth of its major axis in d.mmss\n" KVT_OBS_TABLE_HELP
     "  obs the direction, distance or azimuth; v, sigma_v and mdb in seconds for directions "
     "and\n"
     "  azimuths, in mm for distances; ext (a point's shift) in mm\n"},
    {"plane", "closure", planeClosure, planeClosureOptions, "[--grade NAME] [--table] FILE",
     "Loop and traverse closures of a plane network text (.IN2/.XY) found by the automatic\n"
     "search: loops, connecting traverses, traverses to a point and azimuth connections,\n"
     "each against twice its standard deviation from the a-priori errors (the largest\n"
     "coordinate closure of each loop and traverse is listed), then the angular precision\n"
     "from the angular closures.\n",
     "output lines: one result a closure and its route, then the search's summary lines\n"
     "--table columns: type,route,fx_mm,fy_mm,fs_mm,fa_sec,tol_a_sec,K,ok\n"
     "  type with the number of angles; fx_mm, fy_mm, fs_mm coordinate closures and their\n"
     "  length in mm; fa_sec angular closure and tol_a_sec its limit in seconds; K the relative\n"
     "  closure 1/K (limit 1/40000; ∞ for a closure of 0); ok √ within every limit, × beyond\n"
     "  one; empty where a kind of closure does not apply\n"},
    {"plane", "reduce", planeReduce, planeReduceOptions,
     "[--height H0] [--cm D.MMSS] [--ellipsoid Y] [--constant K,PPM] FILE",
     "The plane network text with its distances and directions reduced, as a network text\n"
     "that `plane adjust` reads. Point heights come from a fourth field of the known-point\n"
     "lines (name,x,y,H); grid coordinates from the known points and the approximate ones.\n",
     "output lines: the network text; notes on the reduction go to standard error\n"},
    {"plane", "approx", planeApprox, planeApproxOptions, "[--table] FILE",
     "Approximate coordinates of a plane network text (.IN2/.XY) by geometric constructions.\n"
     "Exit status 1 when some points could not be placed (the table is printed all the same).\n",
     "output lines: 近似坐标计算完成！ or 近似坐标计算未完成！, then name x y a point\n"
     "--table columns: name,x,y,how\n"
     "  x, y in m (empty when the point could not be placed); how the construction that placed\n"
     "  it: known, polar, triangulation, far-azimuth, ray, distance, free-station, resection,\n"
     "  or empty\n"},
    {"plane", "net", planeNet, planeNetOptions,
     "[--helmert] [--prior|--posterior] [--dist-model 0|1] [--robust S] [--stats] [--table "
     "points|relative|observations] [--save-net FILE] [--report OUT.docx|OUT.xlsx] FILE",
     "The plane module's adjustment run on a network text (.IN2/.XY): fixed distances and\n"
     "azimuths (error 0) as conditions, forward and backward distances merged first, A lines\n"
     "without an error observed with the direction error; prints the report "
     "控制网平差综合信息.\n",
     "--table points columns: name,X,Y,Mx_mm,My_mm,Mp_mm,E_mm,F_mm,T_dms\n"
     "  X, Y in m; Mx, My, Mp standard errors and E, F error-ellipse semi-axes in mm; T the\n"
     "  azimuth of E in d.mmss; the error columns empty for known points\n"
     "--table relative columns: station,target,distance,MS_mm,K,azimuth_dms,Ma_sec\n"
     "  distance in m and its error MS in mm, K the relative precision 1/K (0 when MS is 0,\n"
     "  at most 1000000); azimuth in d.mmss and its error in seconds\n" KVT_OBS_TABLE_HELP
     "  obs the direction, distance or azimuth; v, sigma_v and mdb in seconds for directions "
     "and\n"
     "  azimuths, in mm for distances; ext (a point's shift) in mm; Ma the a-priori unit "
     "weight\n"},
    {"plane", "compare", planeCompare, planeCompareOptions,
     "[--fit none|stable|similarity] [--stable A,B,...] OLD.csv NEW.csv",
     "Comparison of a re-survey (NEW.csv) with an earlier survey (OLD.csv) of a control\n"
     "network, both name,x,y lines (m, x north): directly, after the linearised fit onto the\n"
     "stable points (small rotations, with scale) or after a similarity fit (any rotation).\n",
     "output lines: the table, then the fit's transformation parameters\n"
     "table columns: name,stable,xd,yd,xf,yf,x,y,dx_mm,dy_mm\n"
     "  xd, yd earlier and xf, yf new coordinates, x, y the new ones after the fit (m); dx_mm,\n"
     "  dy_mm the differences after the fit less the earlier ones in mm; stable √ for a stable\n"
     "  point; empty where a point is missing from one survey\n"},
    {"plane", "deform", planeDeform, planeDeformOptions,
     "[--alpha A] [--stable A,B,...] [--scale] [--table points|test] OLD.bin NEW.bin",
     "Deformation analysis of two campaigns of one control network from their network result\n"
     "files (--save-net, 保存控制网数据): the global congruence test T = d'Cd+d of the\n"
     "coordinate differences against chi2(h, 1-A), h the rank of Cd, and, while it rejects,\n"
     "the removal of the point that lowers T most (marked moved). The files' covariances are\n"
     "taken as known and the campaigns as independent (Cd = C1 + C2); names match with letter\n"
     "case ignored; points with zero variance in both files are known points and not tested.\n"
     "When the campaigns are not held at the same known points, or with --stable or --scale,\n"
     "the differences are first referred to the stable points by an S-transformation.\n",
     "--table test columns: T,h,critical,alpha,congruent\n"
     "  the first (global) test: T and its critical value chi2(h, 1-alpha); congruent 1 when\n"
     "  T does not exceed it, 0 otherwise\n"
     "--table points columns: name,dx_mm,dy_mm,dp_mm,E_mm,F_mm,T_dms,order,state\n"
     "  dx, dy the later minus the earlier coordinates (after the S-transformation) and dp\n"
     "  their length in mm; E, F the semi-axes of the 95 % confidence ellipse of the\n"
     "  displacement in mm and T the azimuth of E in d.mmss (empty for known points); order\n"
     "  the order of removal (empty for points never removed); state 已知, 稳定 or 移动\n"
     "Exit status 0 whether or not the campaigns are congruent.\n"},
    {"road", "new", roadNew, roadNewOptions,
     "(--jd JD.txt | --hwjd HWJD.txt | --elements ELM.txt) [--breaks CHN.txt] [--dk NAME] "
     "[--profile PROFILE.txt] FILE.rd",
     "A road project file from a table of intersection points or of elements.\n",
     "output line: the file written\n"},
    {"road", "elements", roadElements, roadElementsOptions, "FILE.rd",
     "The element table of a road project.\n"
     "output lines: num,curvename,chn,x,y,b,s,line,turn,R,R2,angle   chainages and lengths in "
     "m,\n"
     "  azimuths and angles in d.mmss\n",
     ""},
    {"road", "point", roadPoint, roadPointOptions,
     "[--ignore-chain] [--table] FILE.rd (CHAINAGE OFFSET | -)",
     "Coordinates of a point given by chainage and offset; \"-\" reads CHAINAGE,OFFSET lines.\n",
     "--table columns: x,y,azimuth_dms\n"
     "  x, y in m; azimuth_dms the azimuth of the centre line in d.mmss\n"},
    {"road", "station", roadStation, roadStationOptions, "[--table] FILE.rd (X Y | -)",
     "Chainage and offset of a point X Y (m); \"-\" reads X,Y lines.\n",
     "--table columns: chainage,offset\n"
     "  continuous chainage in m; offset in m, right of the centre line positive\n"},
    {"road", "printed", roadPrinted, roadPrintedOptions, "[--table] FILE.rd (VALUE | -)",
     "The printed chainage of a continuous chainage VALUE (m); \"-\" reads one value a line.\n",
     "--table columns: printed\n"},
    {"road", "continuous", roadContinuous, roadContinuousOptions,
     "[--ignore-chain] [--table] FILE.rd (TEXT | -)",
     "The continuous chainage (m) of a printed chainage TEXT; \"-\" reads one text a line.\n",
     "--table columns: continuous\n"},
    {"road", "profile", roadProfile, roadProfileOptions,
     "[--ignore-chain] [--table] FILE.rd (CHAINAGE... | -)",
     "Design elevations of the vertical profile at chainages, printed or continuous; \"-\" "
     "reads\n"
     "one chainage a line. Beyond either end of the profile the height of its end.\n",
     "--table columns: chainage,H\n"
     "  continuous chainage in m (4 decimals); H the design elevation in m (6 decimals)\n"},
    {"road", "stakes", roadStakes, roadStakesOptions,
     "[--ignore-chain] [--table] FILE.rd --from C --to C --step S [--offsets E,...]",
     "Stakes from chainage C to C at a step: centre and side stakes with coordinates, elevation\n"
     "and tangent azimuth.\n",
     "--table columns: chainage_text,offset,X,Y,H,azimuth_dms\n"
     "  printed chainage; offset, X, Y in m; H the design elevation in m (empty without a "
     "profile);\n"
     "  azimuth_dms the tangent azimuth of the centre line in d.mmss\n"},
    {"road", "landxml-export", roadLandXmlExport, roadLandXmlExportOptions, "FILE.rd OUT.xml",
     "The centre line of a road project as a LandXML 1.2 alignment: lines, circular arcs and\n"
     "clothoid spirals, the chainage breaks as station equations and the vertical profile as "
     "PVIs\n"
     "with circular vertical curves (stations are continuous chainages, points northing "
     "easting).\n"
     "output line: OUT.xml: the counts written\n",
     ""},
    {"road", "landxml-import", roadLandXmlImport, roadLandXmlImportOptions, "IN.xml FILE.rd",
     "The first alignment of a LandXML 1.2 file as the centre line of a road project (the "
     "project\n"
     "is made, or its centre line, chainage breaks and profile replaced when it exists).\n"
     "output line: FILE.rd: the counts read\n",
     ""},
    {"tunnel", "new", tunnelNew, tunnelNewOptions,
     "--road ROAD.rd --design DESIGN.txt [--from CHAINAGE] PROJECT.tp",
     "A tunnel cross-section project from a road project and one design section.\n",
     "output lines: the project written, then the design section file beside it (.DES)\n", 19},
    {"tunnel", "analyse", tunnelAnalyse, tunnelAnalyseOptions,
     "[--table [points]] PROJECT.tp SECTIONS.txt",
     "Over- and under-break of measured sections: every \"CHA-\" block of the section text\n"
     "(header 0,station X,station Y,station H,CHA-chainage; points num,X,Y,H) is brought into\n"
     "the section plane at its chainage, turned clockwise, and compared with the design section\n"
     "valid there, placed at the design elevation. Over-break (outside the design line) is\n"
     "negative, under-break positive. A section whose chainage is not on the centre line, or\n"
     "that has no design elevation or design section, is named on standard error and skipped\n"
     "(exit 1).\n",
     "output lines: per section its chainage, design elevation and design file, then the areas\n"
     "  and the extreme and average values\n"
     "--table columns: chainage,over_m2,under_m2,max_over_m,max_under_m\n"
     "  areas in m² (empty when the measured line does not meet the design line twice), values\n"
     "  in m\n"
     "--table points columns: chainage,num,S,H,value_m\n"
     "  S offset right of the centre line and H height in m, value_m the point's over/under\n"
     "  value in m\n"},
    {"draw", "dxf", drawDxf, drawDxfOptions, "[--layer NAME] IN.tm OUT.dxf",
     "A drawing held as text-graphics lines written as a DXF file (texts in the Chinese code "
     "page).\n",
     "output line: OUT.dxf: N entities\n"},
    {"draw", "run", drawRun, drawRunOptions, "FILE.tm COMMANDS.txt [--save OUT.tm] [--table]",
     "Runs drafting command lines on a drawing: BP,x,y,a  PN,name  AD,angle,distance  "
     "FR,forward,right  L,d  R,d  RA,radius,angle (angles d.mmss, lengths m; radius negative "
     "turning left).\n"
     "The base point starts at (0, 0) with heading 0; the first point is named 1.\n",
     "output lines: name,x ,y,heading   one per point reached; with --save also OUT.tm: N lines\n"
     "--table columns: name,x,y,heading_dms\n"
     "  x, y in m (4 decimals); heading_dms the heading at the point in d.mmss (5 decimals)\n"},
    {"draw", "gpx", drawGpx, drawGpxOptions,
     "FILE.tm --cm D.MMSS [--ellipsoid Y] [--height H] [--yoffset KM] OUT.gpx",
     "The drawing's points (its point definitions) written as GPX waypoints.\n",
     "output line: OUT.gpx: N points   latitude and longitude with 6 decimals of a degree\n"},
    {"tunnel", "breakthrough", tunnelBreakthrough, tunnelBreakthroughOptions,
     "--road R.rd --net NET.bin --chainage C --portals A,A2,B,B2 [--entrance C] [--exit C] "
     "[--name "
     "TEXT] [--width W] [--clearance C] [--radius R] [--adopted MA,MB] [--coord-error MC] "
     "[--method rigorous|approximate] [--mq MQ] [--mo MO] [--straight S] [--curve S] [--k K] "
     "[--angle-precision SEC] [--table] [--xml OUT.xml] [--report OUT.docx|OUT.xlsx]",
     "Breakthrough error estimate of a tunnel driven from two portals: the outside share from\n"
     "the covariance of the surface network (network result file), its allocation against the\n"
     "allowed lateral error, and the angle precision of a simulated inside traverse along the\n"
     "centre line of a road project.\n",
     "output lines: the chainages and lengths, the breakthrough point and face azimuth, the\n"
     "  longest sight on the curve, per portal the distance and azimuth to the breakthrough\n"
     "  point and the orientation line's length and azimuth error, the approximate and rigorous\n"
     "  outside estimates, Mq, Mo and Mi, the traverse sums, the inside angle precision, the\n"
     "  inside and total lateral errors\n"
     "--table columns: "
     "outside_lateral_mm,outside_longitudinal_mm,inside_lateral_mm,total_lateral_mm\n"
     "  the outside figures from the rigorous estimate; inside: the traverse's lateral error "
     "with\n"
     "  the adopted angle precision and 1/K; total: the root of the sum of their squares (mm)\n"
     "exit status 1 when Mo exceeds Mq or Mi is too small for the distance precision\n"},
    {"project", "list", projectList, projectListOptions, "[--table] FILE",
     "The parts of a project container file.\n",
     "--table columns: part,offset,length,kind,name,count\n"
     "  offset and length in bytes; kind table or text; name of a table; count of records or "
     "lines\n"},
    {"project", "unpack", projectUnpack, projectUnpackOptions, "FILE DIR",
     "Writes each part of a project container file into the folder DIR.\n"
     "output lines: the files written\n",
     ""},
    {"project", "pack", projectPack, projectPackOptions, "OUT PART...",
     "Joins the files PART... into the project container file OUT.\n"
     "output line: OUT: N parts, M bytes\n",
     ""},
    {"table", "export", tableExport, tableExportOptions,
     "TABLE.xml [--xlsx OUT.xlsx] [--docx OUT.docx]",
     "A table file as a workbook and/or a document.\n", "output lines: the files written\n"},

};
}  // namespace

// Returns the verbs in the order of kVerbs, which is the order the help lists them. The vector is
// a function-local static, so it is built once, on the first call; C++11 makes that first
// construction thread-safe. Every caller shares the same vector by reference, so nothing should
// hold the reference and expect a different list later.
const std::vector<Verb>& verbs() {
  // Construction waits until the first call rather than running with the other namespace-scope
  // objects, and every entry is copied out of kVerbs in array order.
  static const std::vector<Verb> all(std::begin(kVerbs), std::end(kVerbs));
  return all;
}

// Builds one verb's help text in a fixed order: a usage line, a blank line, the intro, an
// "options:" block only when the verb has options, and then the outro. For table export the result
// starts with "usage: kvtc table export TABLE.xml [--xlsx OUT.xlsx] [--docx OUT.docx]", followed
// by two newlines, "A table file as a workbook and/or a document.", the options block and "output
// lines: the files written".
std::string verbHelp(const Verb& v) {
  // The std::string on the left makes every following + a string concatenation, whatever the types
  // of module, verb and usage. Multi-line usages, such as gnss adjust, continue with seven spaces,
  // which is the length of "usage: ", so "kvtc" lines up on each line. Every intro in the table
  // ends with a newline, so the options block starts on a line of its own.
  std::string text =
      std::string("usage: kvtc ") + v.module + ' ' + v.verb + ' ' + v.usage + "\n\n" + v.intro;
  // The verb's column value is handed to optionsHelp along with its options. Among the entries,
  // only tunnel new gives an extra field (19) in its table entry.
  if (!v.options.empty()) text += "options:\n" + optionsHelp(v.options, v.column);
  // The outro comes last and may be empty, as for gnss project or road elements. The text then
  // ends with the options block, or with the intro when the verb has no options.
  return text + v.outro;
}

}  // namespace kvt::cli
