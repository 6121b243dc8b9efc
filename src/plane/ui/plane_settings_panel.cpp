// The plane window's settings panel (precision grade, coordinate system, organisation,
// adjustment settings, network name), the settings kept between sessions (plane_settings.h)
// and the values the operations take from the controls.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundations/fields.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;

namespace {
// The property of a ranged number box holding its last accepted text.
constexpr const char* kAcceptedText = "kvtAcceptedText";
}  // namespace

// Builds the settings page as a vertical stack of group boxes and stores each control in a member
// that settingsFromControls, controlsFromSettings and optionsFromControls later read or fill. The
// texts and states given here are the starting values. loadSettings begins from
// settingsFromControls, so these are what the settings hold before the stored values are read over
// them.
QWidget* Tpmainform::buildSettings() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  loadLast_ = new QCheckBox(QStringLiteral("启动程序时使用上次的设置。"));
  openExample_ = new QCheckBox(QStringLiteral("启动时打开例子网数据"));
  loadLast_->setChecked(true);
  lay->addWidget(loadLast_);
  lay->addWidget(openExample_);

  auto* gl = new QGridLayout;
  grade_ = new QComboBox;
  // Items follow the order of planeGrades(), and setGrade finds a grade again by this caption
  // text.
  for (const planeGrade& g : planeGrades()) grade_->addItem(QString::fromUtf8(g.caption));
  // This runs before the currentTextChanged connection below, so choosing the starting grade does
  // not call setGrade. It therefore does not rewrite the two relative-error boxes or the editor's
  // first line.
  grade_->setCurrentText(QStringLiteral("四等(2.5\")"));
  distRel_ = new QLineEdit(QStringLiteral("100000"));
  closureRel_ = new QLineEdit(QStringLiteral("40000"));
  gl->addWidget(new QLabel(QStringLiteral("测角精度等级")), 0, 0);
  gl->addWidget(grade_, 0, 1);
  gl->addWidget(new QLabel(QStringLiteral("测距相对中误差1/")), 1, 0);
  gl->addWidget(distRel_, 1, 1);
  gl->addWidget(new QLabel(QStringLiteral("全长相对闭合差1/")), 2, 0);
  gl->addWidget(closureRel_, 2, 1);
  lay->addWidget(group(QStringLiteral("精度等级"), gl));
  // The loading_ test keeps programmatic selections from re-running setGrade. That covers
  // controlsFromSettings, and setGrade itself when it brings the combo in line with its caption.
  connect(grade_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (!loading_) setGrade(t);
  });

  auto* cl = new QGridLayout;
  coordOut_ = new QCheckBox(QStringLiteral("输出"));
  coordName_ = new QLineEdit(QStringLiteral("工程独立坐标系"));
  ellipsoid_ = new QComboBox;
  for (const auto& n : planeEllipsoidNames()) ellipsoid_->addItem(qs(n));
  // The index follows the order of planeEllipsoidNames(). It is set before the connection below
  // exists, so setEllipsoid does not run and the axis and flattening boxes keep the texts given on
  // the next lines.
  ellipsoid_->setCurrentIndex(4);
  ellA_ = new QLineEdit(QStringLiteral("6378137"));
  ellF_ = new QLineEdit(QStringLiteral("298.257222101"));
  centralMeridian_ = new QLineEdit(QStringLiteral("112"));
  projHeight_ = new QLineEdit(QStringLiteral("0"));
  constY_ = new QLineEdit(QStringLiteral("500"));
  int r = 0;
  cl->addWidget(coordOut_, r++, 0, 1, 2);
  // Each pair becomes one row, with its label in column 0 and its control in column 1. r continues
  // after the output check box's row, so rows 1 to 7 hold these controls.
  for (const auto& [label, edit] : std::vector<std::pair<QString, QWidget*>>{
           {QStringLiteral("坐标系名称"), coordName_},
           {QStringLiteral("基础椭球"), ellipsoid_},
           {QStringLiteral("长半轴(m)"), ellA_},
           {QStringLiteral("扁率(分母)"), ellF_},
           {QStringLiteral("中央子午线经度(d.ms)"), centralMeridian_},
           {QStringLiteral("投影面高程(m)"), projHeight_},
           {QStringLiteral("Y坐标加常数(km)"), constY_}}) {
    cl->addWidget(new QLabel(label), r, 0);
    cl->addWidget(edit, r++, 1);
  }
  lay->addWidget(group(QStringLiteral("坐标系"), cl));
  // A user's choice of ellipsoid overwrites the semi-major axis and flattening texts through
  // setEllipsoid. While loading_ is set, the stored texts are left alone.
  connect(ellipsoid_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!loading_) setEllipsoid(i);
  });

  auto* ol = new QGridLayout;
  orgOut_ = new QCheckBox(QStringLiteral("输出"));
  ol->addWidget(orgOut_, 0, 0, 1, 2);
  // Rows 1 to 3 are unit, time and people in that order. orgFields_[0..2] keep this order wherever
  // the settings and adjustment options are copied.
  const char* orgLabels[] = {"测量单位：", "测量时间：", "测量人员："};
  for (int i = 0; i < 3; ++i) {
    orgFields_[i] = new QLineEdit;
    ol->addWidget(new QLabel(QString::fromUtf8(orgLabels[i])), i + 1, 0);
    ol->addWidget(orgFields_[i], i + 1, 1);
  }
  lay->addWidget(group(QStringLiteral("测量单位"), ol));

  auto* al = new QGridLayout;
  helmert_ = new QCheckBox(QStringLiteral("进行赫尔默特方差匹配迭代"));
  coordLimit_ = new QLineEdit(QStringLiteral("2"));
  coordRounds_ = new QSpinBox;
  // With the range 1 to 1000, a stored round count outside it is clamped when controlsFromSettings
  // calls setValue.
  coordRounds_->setRange(1, 1000);
  coordRounds_->setValue(20);
  distModel_ = new QComboBox;
  distModel_->addItems({QStringLiteral("Ms=√[A*A+B*B*S*S]"), QStringLiteral("Ms=A+B*S")});
  posterior_ = new QRadioButton(QStringLiteral("验后精度"));
  prior_ = new QRadioButton(QStringLiteral("验前精度"));
  // The group is parented to the page and makes the two precision buttons exclusive. The settings
  // keep only prior, and the adjustment options read only posterior_, so each is the other's
  // complement.
  auto* pg = new QButtonGroup(w);
  pg->addButton(posterior_);
  pg->addButton(prior_);
  posterior_->setChecked(true);
  mergeBackForth_ = new QCheckBox(QStringLiteral("往返距离观测先平差"));
  mergeBackForth_->setChecked(true);
  chiTest_ = new QCheckBox(QStringLiteral("平差验后方差置信检验"));
  autoRelative_ = new QCheckBox(QStringLiteral("自动添加测边"));
  switchPage_ = new QCheckBox(QStringLiteral("平差完成后自动切换到此页"));
  switchPage_->setChecked(true);
  capRelative_ = new QCheckBox(QStringLiteral("精度超过1/100万按1/100万显示"));
  capRelative_->setChecked(true);
  helmertLimit_ = new QLineEdit(QStringLiteral("0.1"));
  helmertRounds_ = new QSpinBox;
  helmertRounds_->setRange(1, 1000);
  helmertRounds_->setValue(20);
  zeroDirections_ = new QCheckBox(QStringLiteral("零方向定向未知数条件式"));
  inputApprox_ = new QCheckBox(QStringLiteral("输入平面近似坐标"));
  inputApprox_->setToolTip(
      QStringLiteral("近似坐标没有全部算出时，取“近似坐标”页表中输入(或粘贴)的点名、X、Y"));
  r = 0;
  al->addWidget(helmert_, r++, 0, 1, 2);
  al->addWidget(new QLabel(QStringLiteral("边角方差之差限值(%)：")), r, 0);
  al->addWidget(helmertLimit_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("迭代次数:")), r, 0);
  al->addWidget(helmertRounds_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("坐标迭代限值(mm): ")), r, 0);
  al->addWidget(coordLimit_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("坐标迭代次数:")), r, 0);
  al->addWidget(coordRounds_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("距离误差计算方式")), r, 0);
  al->addWidget(distModel_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("精度评定使用")), r, 0);
  auto* pr = new QHBoxLayout;
  pr->addWidget(posterior_);
  pr->addWidget(prior_);
  al->addLayout(pr, r++, 1);
  // Each check box takes a full two-column row of its own, below the precision-choice row.
  for (QCheckBox* b : {mergeBackForth_, zeroDirections_, inputApprox_, chiTest_, autoRelative_,
                       switchPage_, capRelative_})
    al->addWidget(b, r++, 0, 1, 2);
  lay->addWidget(group(QStringLiteral("平差设置"), al));

  // The limits of "检查" on the adjusted network.
  auto* kl = new QGridLayout;
  // Nine texts in cp3Fields_ order: the known-point prefix, the point limit and the relative
  // limit. Then come direction and distance pairs for the three line kinds in the rows below.
  const char* cp3Defaults[kCp3Fields] = {"CPI", "2", "1", "4", "4", "3", "2", "3", "2"};
  for (int i = 0; i < kCp3Fields; ++i)
    cp3Fields_[i] = new QLineEdit(QString::fromUtf8(cp3Defaults[i]));
  kl->addWidget(new QLabel(QStringLiteral("已知控制点前缀")), 0, 0);
  kl->addWidget(cp3Fields_[0], 0, 1, 1, 2);
  kl->addWidget(new QLabel(QStringLiteral("点位精度(mm)")), 1, 0);
  kl->addWidget(cp3Fields_[1], 1, 1, 1, 2);
  kl->addWidget(new QLabel(QStringLiteral("相邻点间相对精度(mm)")), 2, 0);
  kl->addWidget(cp3Fields_[2], 2, 1, 1, 2);
  kl->addWidget(new QLabel(QStringLiteral("方向(\")")), 3, 1);
  kl->addWidget(new QLabel(QStringLiteral("距离(mm)")), 3, 2);
  const char* lineKinds[3] = {"与CPI、CPII联测边", "与CPIII联测边", "最小约束平差"};
  for (int k = 0; k < 3; ++k) {
    kl->addWidget(new QLabel(QString::fromUtf8(lineKinds[k])), 4 + k, 0);
    // Line kind k uses field 3+2k for its direction and field 4+2k for its distance. For example,
    // k=1 puts fields 5 and 6 in grid row 5.
    kl->addWidget(cp3Fields_[3 + 2 * k], 4 + k, 1);
    kl->addWidget(cp3Fields_[4 + 2 * k], 4 + k, 2);
  }
  // The check button comes from the widget kit by its command name and spans all three columns of
  // row 7.
  kl->addWidget(kvt::shell::TWidgetKit(this).button(QStringLiteral("plane.checkResults")), 7, 0, 1,
                3);
  lay->addWidget(group(QStringLiteral("CPIII网内业限差检查参数"), kl));

  auto* nl = new QGridLayout;
  netName_ = new QLineEdit(QStringLiteral("导线网1"));
  sameFileName_ = new QCheckBox(QStringLiteral("同文件名"));
  nl->addWidget(new QLabel(QStringLiteral("测量网名称")), 0, 0);
  nl->addWidget(netName_, 0, 1);
  nl->addWidget(sameFileName_, 1, 0, 1, 2);
  lay->addWidget(group(QStringLiteral("网名"), nl));
  lay->addStretch(1);
  return w;
}

// Returns the host's settings store when a host exists. Otherwise it creates a new store that the
// caller's own pointer holds. The returned reference is only valid while that pointer lives, which
// is why loadSettings and saveSettings keep it as a local.
kvt::shell::TKvtSettings& Tpmainform::settingsStore(
    std::unique_ptr<kvt::shell::TKvtSettings>& own) const {
  if (host()) return host()->settings();
  own = std::make_unique<kvt::shell::TKvtSettings>();
  return *own;
}

// Copying settings_ first keeps the fields that have no control unchanged. Text boxes are stored
// as raw strings without checking, so a refused number is saved as typed. The controls made
// outside this page, such as the CAD, screen and search boxes, must already exist.
TplaneSettings Tpmainform::settingsFromControls() const {
  TplaneSettings s = settings_;  // with the values no control shows
  const auto text = [](const QLineEdit* e) { return ss(e->text()); };
  s.loadLastOptions = loadLast_->isChecked();
  s.openWithExample = openExample_->isChecked();
  s.coordLimit = text(coordLimit_);
  s.coordRounds = coordRounds_->value();
  s.helmert = helmert_->isChecked();
  s.helmertLimit = text(helmertLimit_);
  s.helmertRounds = helmertRounds_->value();
  s.zeroDirectionConditions = zeroDirections_->isChecked();
  s.inputApprox = inputApprox_->isChecked();
  // Any index other than 1 is stored as 0, so a combo with no selection (-1) is saved as the first
  // model.
  s.distErrorMethod = distModel_->currentIndex() == 1 ? 1 : 0;
  s.mergeBackForth = mergeBackForth_->isChecked();
  s.prior = prior_->isChecked();
  s.grade = ss(grade_->currentText());
  s.distRelative = text(distRel_);
  s.closureRelative = text(closureRel_);
  s.coordSystemOutput = coordOut_->isChecked();
  s.coordSystemName = text(coordName_);
  s.ellipsoid = ss(ellipsoid_->currentText());
  s.semiMajor = text(ellA_);
  s.flattening = text(ellF_);
  s.centralMeridian = text(centralMeridian_);
  s.yConstant = text(constY_);
  s.projectionHeight = text(projHeight_);
  s.organisationOutput = orgOut_->isChecked();
  s.surveyUnit = text(orgFields_[0]);
  s.surveyTime = text(orgFields_[1]);
  s.surveyPeople = text(orgFields_[2]);
  s.earthRadius = text(earthRadius_);
  s.forwardIsMean = forwardIsMean_->isChecked();
  s.showTrace = showTrace_->isChecked();
  // The loop is bounded by the size of s.reportParts, so reportParts_ must have at least that many
  // check boxes.
  for (std::size_t i = 0; i < s.reportParts.size(); ++i)
    s.reportParts[i] = reportParts_[i]->isChecked();
  s.autoInput = autoInput_->isChecked();
  s.cadNames = cadNames_->isChecked();
  s.cadNameHeight = text(cadNameHeight_);
  s.cadLines = cadLines_->isChecked();
  s.cadRecompute = cadRecompute_->isChecked();
  s.cadDirections = cadDirections_->isChecked();
  s.cadValueHeight = text(cadValueHeight_);
  s.cadDistances = cadDistances_->isChecked();
  s.cadA = text(cadA_);
  s.cadB = text(cadB_);
  s.screenNameSize = text(scnNameSize_);
  s.screenNameColour = text(scnNameColour_);
  s.screenPointSize = text(scnPointSize_);
  s.screenPointColour = text(scnPointColour_);
  s.screenLineColour = text(scnLineColour_);
  s.searchLoops = searchLoops_->isChecked();
  s.searchTraverses = searchTraverses_->isChecked();
  s.maxClosure = maxClosure_->isChecked();
  s.minClosure = minClosure_->isChecked();
  s.distribute = distribute_->isChecked();
  // The pointers follow the same order as cp3Fields_ and the defaults built on the settings page.
  // Index i in one list matches index i in the other.
  std::string* cp3[kCp3Fields] = {
      &s.cp3KnownPrefix,      &s.cp3PointLimit,      &s.cp3RelativeLimit,
      &s.cp3ControlDirection, &s.cp3ControlDistance, &s.cp3Direction,
      &s.cp3Distance,         &s.cp3FreeDirection,   &s.cp3FreeDistance};
  for (int i = 0; i < kCp3Fields; ++i) *cp3[i] = text(cp3Fields_[i]);
  return s;
}

// Saving and restoring loading_ keeps a nested call from clearing the flag that an outer caller
// set. While the flag is on, the grade and ellipsoid handlers skip, so stored axis, flattening and
// relative-error texts are not overwritten by defaults.
void Tpmainform::controlsFromSettings(const TplaneSettings& s) {
  const bool was = loading_;
  loading_ = true;
  const auto text = [](QLineEdit* e, const std::string& v) { e->setText(qs(v)); };
  // If the stored caption is not among the items, findText returns -1 and the combo keeps its
  // current selection.
  const auto choose = [](QComboBox* c, const std::string& v) {
    const int i = c->findText(qs(v));
    if (i >= 0) c->setCurrentIndex(i);
  };
  loadLast_->setChecked(s.loadLastOptions);
  openExample_->setChecked(s.openWithExample);
  text(coordLimit_, s.coordLimit);
  coordRounds_->setValue(s.coordRounds);
  helmert_->setChecked(s.helmert);
  text(helmertLimit_, s.helmertLimit);
  helmertRounds_->setValue(s.helmertRounds);
  zeroDirections_->setChecked(s.zeroDirectionConditions);
  inputApprox_->setChecked(s.inputApprox);
  // Uses the same mapping as settingsFromControls: 1 selects the linear model and anything else
  // selects the first.
  distModel_->setCurrentIndex(s.distErrorMethod == 1 ? 1 : 0);
  mergeBackForth_->setChecked(s.mergeBackForth);
  (s.prior ? prior_ : posterior_)->setChecked(true);
  choose(grade_, s.grade);
  text(distRel_, s.distRelative);
  text(closureRel_, s.closureRelative);
  coordOut_->setChecked(s.coordSystemOutput);
  text(coordName_, s.coordSystemName);
  choose(ellipsoid_, s.ellipsoid);
  text(ellA_, s.semiMajor);
  text(ellF_, s.flattening);
  text(centralMeridian_, s.centralMeridian);
  text(constY_, s.yConstant);
  text(projHeight_, s.projectionHeight);
  orgOut_->setChecked(s.organisationOutput);
  text(orgFields_[0], s.surveyUnit);
  text(orgFields_[1], s.surveyTime);
  text(orgFields_[2], s.surveyPeople);
  text(earthRadius_, s.earthRadius);
  forwardIsMean_->setChecked(s.forwardIsMean);
  showTrace_->setChecked(s.showTrace);
  for (std::size_t i = 0; i < s.reportParts.size(); ++i)
    reportParts_[i]->setChecked(s.reportParts[i]);
  autoInput_->setChecked(s.autoInput);
  cadNames_->setChecked(s.cadNames);
  text(cadNameHeight_, s.cadNameHeight);
  cadLines_->setChecked(s.cadLines);
  cadRecompute_->setChecked(s.cadRecompute);
  cadDirections_->setChecked(s.cadDirections);
  text(cadValueHeight_, s.cadValueHeight);
  cadDistances_->setChecked(s.cadDistances);
  text(cadA_, s.cadA);
  text(cadB_, s.cadB);
  text(scnNameSize_, s.screenNameSize);
  text(scnNameColour_, s.screenNameColour);
  text(scnPointSize_, s.screenPointSize);
  text(scnPointColour_, s.screenPointColour);
  text(scnLineColour_, s.screenLineColour);
  searchLoops_->setChecked(s.searchLoops);
  searchTraverses_->setChecked(s.searchTraverses);
  // The three listing boxes as their rules allow (a stored contradiction is resolved).
  closureSettings c;
  // The three flags pass through applyClosureChecks before reaching the boxes, so the boxes show
  // the reconciled values. The enabled state of minClosure_ also follows from that result.
  c.maxClosure = s.maxClosure;
  c.minClosure = s.minClosure;
  c.distribute = s.distribute;
  applyClosureChecks(c, closureCheck::distribute);
  maxClosure_->setChecked(c.maxClosure);
  minClosure_->setChecked(c.minClosure);
  distribute_->setChecked(c.distribute);
  minClosure_->setEnabled(minClosureEnabled(c));
  const std::string* cp3[kCp3Fields] = {
      &s.cp3KnownPrefix,      &s.cp3PointLimit,      &s.cp3RelativeLimit,
      &s.cp3ControlDirection, &s.cp3ControlDistance, &s.cp3Direction,
      &s.cp3Distance,         &s.cp3FreeDirection,   &s.cp3FreeDistance};
  for (int i = 0; i < kCp3Fields; ++i) text(cp3Fields_[i], *cp3[i]);
  // This runs after every text is set, so each guarded number box records the loaded text as its
  // accepted value. A later refusal then falls back to the loaded value and not to a value from
  // before loading.
  for (int b = 0; b < kPlaneNumberBoxes; ++b) {
    QLineEdit* e = numberBox(static_cast<planeNumberBox>(b));
    e->setProperty(kAcceptedText, e->text());
  }
  loading_ = was;
}

// The six named boxes map directly. Every other enumerator is taken as a CPIII field, offset so
// that cp3PointLimit gives cp3Fields_[1]. For example, the enumerator two past cp3PointLimit gives
// cp3Fields_[3]. The enumerators from cp3PointLimit on must therefore follow the cp3Fields_ order.
QLineEdit* Tpmainform::numberBox(planeNumberBox box) const {
  switch (box) {
    case planeNumberBox::helmertLimit: return helmertLimit_;
    case planeNumberBox::coordLimit: return coordLimit_;
    case planeNumberBox::distRelative: return distRel_;
    case planeNumberBox::closureRelative: return closureRel_;
    case planeNumberBox::screenNameSize: return scnNameSize_;
    case planeNumberBox::screenPointSize: return scnPointSize_;
    default: break;
  }
  return cp3Fields_[1 + static_cast<int>(box) - static_cast<int>(planeNumberBox::cp3PointLimit)];
}

// Records each number box's current text as accepted and checks the box whenever its editing
// finishes. This must run after all the boxes numberBox can return have been created.
void Tpmainform::guardNumberBoxes() {
  for (int b = 0; b < kPlaneNumberBoxes; ++b) {
    const auto box = static_cast<planeNumberBox>(b);
    QLineEdit* e = numberBox(box);
    e->setProperty(kAcceptedText, e->text());
    connect(e, &QLineEdit::editingFinished, this, [this, box] { acceptNumber(box); });
  }
}

// Returns true and records the text as accepted when planeNumberRefusal finds no objection.
// Otherwise it restores a usable text, lists the refusal message in the report and shows it on the
// host when there is one.
bool Tpmainform::acceptNumber(planeNumberBox box) {
  QLineEdit* e = numberBox(box);
  const std::optional<std::string> why = planeNumberRefusal(box, ss(e->text()));
  if (!why) {
    e->setProperty(kAcceptedText, e->text());
    return true;
  }
  // Back to the value held before (the default when that was refused too), then the message:
  // the box loses the focus to the message box and ends its editing once more.
  QString back = e->property(kAcceptedText).toString();
  // If the remembered text would also be refused, the box takes the default of the settings member
  // named by the box's range, read from a default-constructed TplaneSettings.
  if (planeNumberRefusal(box, ss(back)))
    back = qs(TplaneSettings{}.*planeNumberRangeOf(box).member);
  e->setText(back);
  report(QStringList{qs(*why)}, true);
  if (host()) host()->showMessage(qs(*why));
  return false;
}

// Starts from the controls' current values and lets readRegistry replace each one the store holds.
// The reader returns nullopt for an absent key. settings_ is updated before the controls are
// filled, so both end up holding the same loaded values.
void Tpmainform::loadSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = settingsStore(own);
  const QString group = QString::fromUtf8(kPlaneSettingsGroup);
  TplaneSettings s = settingsFromControls();
  // Values missing (a first start) are written with their defaults.
  if (!s.readRegistry(
          [&](const std::string& name) -> std::optional<std::string> {
            if (!st.contains(group, qs(name))) return std::nullopt;
            return ss(st.value(group, qs(name)).toString());
          },
          [&](const std::string& name, const std::string& value) {
            st.setValue(group, qs(name), qs(value));
          }))
    st.sync();
  settings_ = s;
  controlsFromSettings(s);
}

// Takes every value from the controls into settings_, writes all of them through writeRegistry and
// syncs the store. Each call therefore also updates what settingsFromControls later keeps for
// fields that have no control.
void Tpmainform::saveSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = settingsStore(own);
  const QString group = QString::fromUtf8(kPlaneSettingsGroup);
  settings_ = settingsFromControls();
  settings_.writeRegistry([&](const std::string& name, const std::string& value) {
    st.setValue(group, qs(name), qs(value));
  });
  st.sync();
}

// Closing the form always saves the current control values as the settings for the next start.
void Tpmainform::formClosing() { saveSettings(); }

// Copies the current controls into the data model's adjustment options and network text before an
// operation runs. The two numeric limits fall back to 0.1 and 2.0 when their text is refused. The
// ellipsoid, projection and organisation values are passed on as unparsed text.
void Tpmainform::optionsFromControls() {
  planeAdjustSettings& a = dm_->adjustSettings;
  a.helmert = helmert_->isChecked();
  a.helmertLimit = planeNumberOr(planeNumberBox::helmertLimit, ss(helmertLimit_->text()), 0.1);
  a.helmertRounds = helmertRounds_->value();
  a.zeroDirectionConditions = zeroDirections_->isChecked();
  a.inputApprox = inputApprox_->isChecked();
  a.showTrace = showTrace_->isChecked();
  a.coordLimit = planeNumberOr(planeNumberBox::coordLimit, ss(coordLimit_->text()), 2.0);
  a.coordRounds = coordRounds_->value();
  // Index 1 is the second item, "Ms=A+B*S", which gives the linear sum. Any other index gives the
  // root-sum-squares model listed first.
  a.distError =
      distModel_->currentIndex() == 1 ? distErrorModel::linearSum : distErrorModel::rootSumSquares;
  a.posterior = posterior_->isChecked();
  a.mergeForwardBackward = mergeBackForth_->isChecked();
  a.chiTest = chiTest_->isChecked();
  a.capRelative = capRelative_->isChecked();
  a.gradeCaption = ss(grade_->currentText());
  a.coordSystemOutput = coordOut_->isChecked();
  a.coordSystemName = ss(coordName_->text());
  a.ellipsoidName = ss(ellipsoid_->currentText());
  a.semiMajor = ss(ellA_->text());
  a.flatteningDenominator = ss(ellF_->text());
  a.centralMeridian = ss(centralMeridian_->text());
  a.projectionHeight = ss(projHeight_->text());
  a.yOffsetKm = ss(constY_->text());
  a.organisationOutput = orgOut_->isChecked();
  a.surveyUnit = ss(orgFields_[0]->text());
  a.surveyTime = ss(orgFields_[1]->text());
  a.surveyPeople = ss(orgFields_[2]->text());
  dm_->netText = editorLines();
  dm_->netName = ss(netName_->text());
}

// An unknown caption changes nothing. Otherwise it fills both relative-error boxes from the grade,
// puts the grade's direction error into the editor and records the caption in the adjustment
// options.
void Tpmainform::setGrade(const QString& caption) {
  const planeGrade* g = planeGradeOf(ss(caption));
  if (!g) return;
  distRel_->setText(QString::number(g->distRelative));
  closureRel_->setText(QString::number(g->closureRelative));
  // Setting loading_ keeps the combo's change handler from calling setGrade again. The flag is
  // then set to false rather than back to its earlier value.
  if (grade_->currentText() != caption) {
    loading_ = true;
    grade_->setCurrentText(caption);
    loading_ = false;
  }
  // The direction error of the precision line.
  std::vector<std::string> lines = editorLines();
  for (auto& l : lines) {
    const std::string t = trim(l);
    // rfind with position 0 only tests whether the line starts with "//". Blank and comment lines
    // are skipped.
    if (t.empty() || t.rfind("//", 0) == 0) continue;
    TStrings f = splitAuto(t);
    // Only the first non-blank, non-comment line is considered, because the loop breaks after it
    // either way. If the line has three or more fields, its first field becomes the grade's
    // direction error and the line's own separator is kept. The editor is rewritten only in that
    // case.
    if (f.size() >= 3) {
      f[0] = fmtNumTrim(g->mBeta);
      l = joinStr(f, std::string(1, detectSep(t)));
      setEditorLines(lines);
    }
    break;
  }
  dm_->adjustSettings.gradeCaption = ss(caption);
}

// An index with no values leaves the axis and flattening boxes as they are, so typed values
// survive.
void Tpmainform::setEllipsoid(int index) {
  const auto v = planeEllipsoidValues(index);
  if (!v) return;
  ellA_->setText(qs(v->first));
  ellF_->setText(qs(v->second));
}

// Begins from the defaults of planeScreenSettings and uses each default as the fallback. The two
// sizes go through the number-box check, while the colours are read with number() and truncated to
// int.
planeScreenSettings Tpmainform::screenSettings() const {
  planeScreenSettings s;
  s.nameSize = planeNumberOr(planeNumberBox::screenNameSize, ss(scnNameSize_->text()), s.nameSize);
  s.nameColour = static_cast<int>(number(scnNameColour_, s.nameColour));
  s.pointSize =
      planeNumberOr(planeNumberBox::screenPointSize, ss(scnPointSize_->text()), s.pointSize);
  s.pointColour = static_cast<int>(number(scnPointColour_, s.pointColour));
  s.knownColour = static_cast<int>(number(scnKnownColour_, s.knownColour));
  s.lineColour = static_cast<int>(number(scnLineColour_, s.lineColour));
  return s;
}

// Each value has a fixed fallback: 8 for the heights and point size, 10 for a and 2 for b.
planeCadSettings Tpmainform::cadSettings() const {
  planeCadSettings s;
  s.pointNames = cadNames_->isChecked();
  s.nameHeight = number(cadNameHeight_, 8);
  s.pointsAndLines = cadLines_->isChecked();
  s.pointSize = number(cadPointSize_, 8);
  s.directionValues = cadDirections_->isChecked();
  s.valueHeight = number(cadValueHeight_, 8);
  s.distanceValues = cadDistances_->isChecked();
  s.a = number(cadA_, 10);
  s.b = number(cadB_, 2);
  // b is never left at zero. A text of "0" becomes 2, the same as the fallback.
  if (s.b == 0) s.b = 2;
  s.recomputeApprox = cadRecompute_->isChecked();
  return s;
}

}  // namespace kvt::plane
