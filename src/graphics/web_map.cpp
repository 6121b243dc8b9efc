/*
 * Generates the HTML pages and links of the web-map window from named WGS84 points. baiduMapPage
 * writes a page whose script places markers after converting each point to BD-09, and it always
 * appends a plain table of the points. amapMarkerLink builds a marker link from GCJ-02 points, and
 * amapLinkPage wraps that link with the same table. Each name passes through htmlEscape, jsEscape
 * or urlEncode, depending on where it lands. TwebMapSettings stores the script address, the key
 * and the marker-link address as named settings.
 */
#include "graphics/web_map.h"

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "geodesy/map_coords.h"

namespace kvt {

namespace {

std::string deg(double v) { return fmtNum(1, 8, v); }

const char* kHex = "0123456789ABCDEF";

std::string pointTable(const std::vector<TgeoPoint>& points) {
  std::string s =
      "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"
      "<tr><th>点名</th><th>纬度</th><th>经度</th></tr>\n";
  for (const TgeoPoint& p : points)
    s += "<tr><td>" + htmlEscape(p.name) + "</td><td>" + fmtNum(1, 8, p.lat) + "</td><td>" +
         fmtNum(1, 8, p.lon) + "</td></tr>\n";
  s += "</table>\n";
  return s;
}

// The head is left open, so a caller can add a script tag before closing it.
std::string pageHead(const char* title) {
  return std::string("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") + title +
         "</title>\n<style>html,body{margin:0;font-family:sans-serif}"
         "#map{width:100%;height:600px}p,table{margin:8px}</style>\n";
}

}  // namespace

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The text is read byte by byte and only the five markup characters change, so UTF-8 text passes
  // through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // Reads one whole code point, so multi-byte characters are copied as their original bytes.
    const char32_t c = utf8Next(text, pos);
    if (c < 0x20 || c == U'"' || c == U'\'' || c == U'\\' || c == U'<' || c == U'>' || c == U'&' ||
        c == 0x2028 || c == 0x2029) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string urlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Letters, digits and - _ . ~ pass unchanged. Every other byte, UTF-8 bytes included, becomes
    // %XX; for example, a space becomes %20 and '|' becomes %7C.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string baiduMapPage(const std::vector<TgeoPoint>& points, const TwebMapSettings& settings) {
  const std::string url = trim(settings.baiduScriptUrl);
  std::string s = pageHead("百度地图");
  if (!url.empty())
    s += "<script type=\"text/javascript\" src=\"" +
         htmlEscape(replaceAll(url, "{key}", urlEncode(trim(settings.baiduKey)))) +
         "\"></script>\n";
  s += "</head>\n<body>\n";
  // Without a script address the page has no map div, and it names the setting to fill in.
  if (url.empty())
    s += std::string("<p>没有设置百度地图的脚本地址（设置项 ") + kWebMapGroup + "/" +
         kBaiduScriptSetting + "），下面只列出点位。</p>\n";
  else
    s += "<div id=\"map\"></div>\n";
  s += "<script type=\"text/javascript\">\nvar pts = [\n";
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Each row holds the two converted coordinates in the order they are given to BMap.Point,
    // followed by the label.
    const Tcoor_2 bd = TmapCoords::wgs84_bd09(points[i].lat, points[i].lon);
    // The label's text is shown as HTML by the map: escaped for HTML, then for the string.
    s += "  [" + deg(bd.y) + ", " + deg(bd.x) + ", \"" + jsEscape(htmlEscape(points[i].name)) +
         "\"]" + (i + 1 < points.size() ? ",\n" : "\n");
  }
  // The script runs only when the map library has loaded and there is at least one point;
  // otherwise only the table shows. The map centres on the first point at zoom level 15.
  s += "];\n"
       "if (typeof BMap !== \"undefined\" && pts.length > 0) {\n"
       "  var map = new BMap.Map(\"map\");\n"
       "  map.centerAndZoom(new BMap.Point(pts[0][0], pts[0][1]), 15);\n"
       "  map.enableScrollWheelZoom(true);\n"
       "  for (var i = 0; i < pts.length; i++) {\n"
       "    var marker = new BMap.Marker(new BMap.Point(pts[i][0], pts[i][1]));\n"
       "    map.addOverlay(marker);\n"
       "    marker.setLabel(new BMap.Label(pts[i][2], {offset: new BMap.Size(20, -10)}));\n"
       "  }\n"
       "}\n"
       "</script>\n";
  s += pointTable(points);
  s += "</body>\n</html>\n";
  return s;
}

std::string amapMarkerLink(const std::vector<TgeoPoint>& points, const TwebMapSettings& settings) {
  const std::string url = trim(settings.amapMarkerUrl);
  // An empty result makes amapLinkPage show the notice instead of a link.
  if (url.empty()) return {};
  std::string markers;
  // Points beyond kMaxLinkPoints are dropped without notice.
  for (std::size_t i = 0; i < points.size() && i < kMaxLinkPoints; ++i) {
    const Tcoor_2 g = TmapCoords::wgs84_gcj02(points[i].lat, points[i].lon);
    if (i > 0) markers += "|";
    // A name holding the link's own separators would cut the marker list.
    markers += fmtNum(1, 6, g.y) + "," + fmtNum(1, 6, g.x) + "," +
               replaceAll(replaceAll(points[i].name, "|", " "), ",", " ");
  }
  // Only the marker list is encoded; it is appended directly to the configured address, which is
  // used as written.
  return url + urlEncode(markers);
}

std::string amapLinkPage(const std::vector<TgeoPoint>& points, const TwebMapSettings& settings) {
  const std::string link = amapMarkerLink(points, settings);
  std::string s = pageHead("高德地图");
  s += "</head>\n<body>\n";
  if (link.empty())
    s += std::string("<p>没有设置高德地图的标注链接地址（设置项 ") + kWebMapGroup + "/" +
         kAmapMarkerSetting + "），下面只列出点位。</p>\n";
  else
    s += "<p><a href=\"" + htmlEscape(link) + "\">在高德地图上显示点位（限10个点）</a></p>\n";
  s += pointTable(points);
  s += "</body>\n</html>\n";
  return s;
}

std::vector<std::pair<std::string, std::string>> TwebMapSettings::storedValues() const {
  // Uses the same three names, in the same order, as readStored.
  return {{kBaiduScriptSetting, baiduScriptUrl},
          {kBaiduKeySetting, baiduKey},
          {kAmapMarkerSetting, amapMarkerUrl}};
}

void TwebMapSettings::readStored(
    const std::function<std::optional<std::string>(const std::string&)>& read,
    const std::function<void(const std::string&, const std::string&)>& write) {
  const std::pair<const char*, std::string*> items[] = {{kBaiduScriptSetting, &baiduScriptUrl},
                                                        {kBaiduKeySetting, &baiduKey},
                                                        {kAmapMarkerSetting, &amapMarkerUrl}};
  for (const auto& [name, into] : items) {
    // A missing setting is cleared here. When `write` is given, it is also stored back as an empty
    // value, so the setting exists afterwards.
    if (const std::optional<std::string> v = read(name)) {
      *into = *v;
    } else {
      into->clear();
      if (write) write(name, std::string());
    }
  }
}

}  // namespace kvt
