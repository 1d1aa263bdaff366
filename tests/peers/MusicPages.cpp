// Generated pages of the song service.
#include "peers/MusicPages.h"

namespace peers {
namespace {

std::string Song(int n, const std::string& songHost) {
  const std::string hash = "ABCD0" + std::to_string(n);
  return "<div id=\"song" + std::to_string(n) + "\" value=\"" + hash + "\" mp3Url=\"" + songHost +
         "/songs/" + hash + ".mp3\" lyricUrl=\"" + songHost + "/lyrics/" + hash + ".lrc\">Song " +
         std::to_string(n) + "</div>\n";
}

// One button per command, each sending one song (or the probe's nothing).
std::string CommandButtons() {
  std::string html =
      "<script>function call(cmd, json) { document.getElementById('answer').textContent = "
      "String(window.external.SuperCall(cmd, json)); }</script>\n<p id=\"answer\"></p>\n"
      "<button id=\"cmd21\" onclick=\"call(21, '')\">probe</button>\n";
  for (int cmd = 30; cmd <= 39; ++cmd) {
    const std::string c = std::to_string(cmd);
    html += "<button id=\"cmd" + c + "\" onclick='call(" + c +
            ", JSON.stringify({ClassName: \"\", Files: [{filename: \"Song " + c +
            ".mp3\", hash: \"EF" + c +
            "\", duration: \"180000\", size: \"4000000\", bitrate: "
            "\"128\"}]}))'>" +
            c + "</button>\n";
  }
  return html;
}

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n" + body +
         "</body></html>\n";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> MusicServicePages(
    const std::string& songHost, const std::string& localSongPath) {
  std::string home =
      "<div class=\"mv\">video 1</div><div class=\"mv\">video 2</div>"
      "<div class=\"mv extra\">kept</div>\n";
  for (int n = 1; n <= 3; ++n) {
    home += Song(n, songHost);
    home += "<button id=\"btnAdd" + std::to_string(n) + "\">add</button>\n";
  }
  home += "<input type=\"hidden\" id=\"songPath\" value=\"" + localSongPath +
          "\"><button id=\"btnPlay\">play</button>\n";
  std::string accompany;
  for (int n = 1; n <= 3; ++n)
    accompany += "<button id=\"btnAdd" + std::to_string(n) + "\">add</button>\n";
  accompany += "<button id=\"btnPlay\">play</button>\n" + CommandButtons();
  return {
      {"/static/default.htm", Page(accompany)},
      {"/n8/html/home.html", Page(home + CommandButtons())},
      {"/n8/singer/index/1.html",
       Page("<a id=\"join1\">音乐人加入</a><a id=\"join2\">音乐人加入</a>\n")},
      {"/n8/singer/home/1.html",
       Page("<ul><li><a> MV </a></li><li><a>MV more</a></li><li><span>MV</span></li><li></li>"
            "</ul>\n<div class=\"sng_mv smv2\">videos</div><div class=\"sng_mv\">kept</div>\n")},
  };
}

}  // namespace peers
