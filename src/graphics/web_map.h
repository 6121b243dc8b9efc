// Web-map views of a drawing's points: a map page with one labelled marker per point (for the
// Baidu map, BD-09 offsets) and a marker link (for the Gaode map, GCJ-02 offsets, at most 10
// points). The script address, the access key and the link address are settings of the user,
// empty unless set: without them the page lists the points and says what is missing. Nothing
// is fetched here; the page is text the system browser shows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/point_export.h"

namespace kvt {

// The settings of the web maps (group "webmap" of the settings).
struct TwebMapSettings {
  // Address of the map script; "{key}" in it is replaced by the URL-encoded access key.
  std::string baiduScriptUrl;
  std::string baiduKey;
  // Address of the marker link; the markers "lon,lat,name|..." follow it URL-encoded.
  std::string amapMarkerUrl;

  bool operator==(const TwebMapSettings&) const = default;

  // Every value as (name inside the group "webmap", text).
  std::vector<std::pair<std::string, std::string>> storedValues() const;
  // Reads the values through `read` (nullopt: the value is not stored). A value not stored is
  // written empty through `write`, so the user finds the name to fill in, and stays empty.
  void readStored(const std::function<std::optional<std::string>(const std::string&)>& read,
                  const std::function<void(const std::string&, const std::string&)>& write);
};

// The settings' names inside the group "webmap".
inline constexpr const char* kWebMapGroup = "webmap";
inline constexpr const char* kBaiduScriptSetting = "baiduScriptUrl";
inline constexpr const char* kBaiduKeySetting = "baiduKey";
inline constexpr const char* kAmapMarkerSetting = "amapMarkerUrl";

// The most points of a marker link.
inline constexpr std::size_t kMaxLinkPoints = 10;

// Text for HTML character data and quoted attribute values.
std::string htmlEscape(std::string_view text);
// Text for the inside of a JavaScript string literal in double or single quotes within an
// HTML <script> element ("<", ">", "&", quotes, backslashes and line ends as \uXXXX escapes).
std::string jsEscape(std::string_view text);
// Percent-encoding of every byte but the unreserved ones (A-Z a-z 0-9 - _ . ~).
std::string urlEncode(std::string_view text);

// The map page "百度地图": centred on the first point at zoom level 15, wheel zoom on, one
// marker per point labelled with its name (the label 20 pixels right and 10 up). Points are
// WGS-84 latitudes and longitudes; the page shows them with the BD-09 offsets.
std::string baiduMapPage(const std::vector<TgeoPoint>& points, const TwebMapSettings& settings);

// The marker link of the first kMaxLinkPoints points with the GCJ-02 offsets; empty without a
// link address.
std::string amapMarkerLink(const std::vector<TgeoPoint>& points, const TwebMapSettings& settings);
// A page holding that link ("高德地图（限10个点）") and the points, or saying that the
// link address is not set.
std::string amapLinkPage(const std::vector<TgeoPoint>& points, const TwebMapSettings& settings);

}  // namespace kvt
