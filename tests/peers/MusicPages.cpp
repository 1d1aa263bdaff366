// Generated pages of the song service.
#include "peers/MusicPages.h"

namespace peers {
namespace {

// Text for an attribute value or element content.
std::string Escape(const std::string& text) {
  std::string out;
  // Each input character is handled once, so the ampersand of an entity added here is never
  // escaped again.
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '\'')
      out += "&#39;";
    else
      out += c;
  }
  return out;
}

// A JSON string literal of plain text (no quotes or controls in the generated names).
std::string JsonText(const std::string& text) { return "\"" + text + "\""; }

// Gives the block id songN and puts the song's hash, its mp3 address and its lyric address
// (cmd=200 with that hash) on songHost into attributes; the '&' in the lyric address is stored as
// &amp; and read back as '&'.
std::string Block(int n, const PageSong& song, const std::string& songHost) {
  return "<div id=\"song" + std::to_string(n) + "\" value=\"" + Escape(song.hash) + "\" mp3Url=\"" +
         Escape(songHost + "/songs/" + song.hash + ".mp3") + "\" lyricUrl=\"" +
         Escape(songHost + "/new/app/i/zwl.php?cmd=200&hash=" + song.hash) + "\">" +
         Escape(song.name) + "</div>\n";
}

// What commands 30 to 39 do with their song, as the buttons say it.
const char* const kCommandLabels[] = {
    "download",          "add and play", "add and show",      "nothing", "add and play",
    "download and play", "add and show", "download and play", "nothing", "download"};

// One button per command, each sending one song (or the probe's nothing).
std::string CommandButtons(const std::vector<PageSong>& songs) {
  // Each button passes a command number and JSON text to window.external.SuperCall and shows what
  // the call returns in the answer span; the probe, 21, sends an empty string.
  std::string html =
      "<script>function call(cmd, json) { document.getElementById('answer').textContent = "
      "String(window.external.SuperCall(cmd, json)); }</script>\n"
      "<p>SuperCall: <span id=\"answer\"></span></p>\n"
      "<button id=\"cmd21\" onclick=\"call(21, '')\">21 probe</button>\n";
  for (int cmd = 30; cmd <= 39; ++cmd) {
    // Songs must not be empty. Command 30 takes song index 3 and 39 takes index 12, so the buttons
    // skip the three songs on the home page; a shorter list wraps around.
    const PageSong& song = songs[static_cast<size_t>(cmd - 30 + 3) % songs.size()];
    const std::string c = std::to_string(cmd);
    // Duration is given in milliseconds and size in bytes, both as strings; an 8-second song has
    // duration "8000".
    const std::string json =
        "{\"ClassName\": \"\", \"Files\": [{\"filename\": " + JsonText(song.name + ".mp3") +
        ", \"hash\": " + JsonText(song.hash) +
        ", \"duration\": " + JsonText(std::to_string(song.seconds * 1000)) +
        ", \"size\": " + JsonText(std::to_string(song.size)) + ", \"bitrate\": \"128\"}]}";
    // Escape turns the JSON's double quotes into &quot; so they do not end the onclick attribute;
    // the browser decodes them again before the handler runs.
    html += "<button id=\"cmd" + c + "\" onclick=\"call(" + c + ", '" + Escape(json) + "')\">" + c +
            " " + kCommandLabels[cmd - 30] + ": " + Escape(song.name) + "</button>\n";
  }
  return html;
}

// Every page shares this frame, including the style that gives blocks of class mv hidden overflow.
std::string Page(const std::string& body) {
  // A patched-away block (height 0) shows nothing of its text.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>.mv { overflow: hidden; }"
         "</style></head><body>\n" +
         body + "</body></html>\n";
}

}  // namespace

// Returns four (path, html) pairs for the peer to serve.
std::vector<std::pair<std::string, std::string>> MusicServicePages(
    const std::string& songHost, const std::string& localSongPath,
    const std::vector<PageSong>& songs) {
  // Three mv blocks come first; the third also has class extra.
  std::string home =
      "<div class=\"mv\">video 1</div><div class=\"mv\">video 2</div>"
      "<div class=\"mv extra\">kept</div>\n";
  // Up to three song blocks, each with its add button; fewer if there are fewer songs.
  for (int n = 1; n <= 3 && n <= static_cast<int>(songs.size()); ++n) {
    home += Block(n, songs[static_cast<size_t>(n - 1)], songHost);
    home += "<button id=\"btnAdd" + std::to_string(n) + "\">add</button>\n";
  }
  // The hidden input carries the local file's path for the play button.
  home += "<input type=\"hidden\" id=\"songPath\" value=\"" + Escape(localSongPath) +
          "\"><button id=\"btnPlay\">play the local file</button>\n";
  // This page has the add and play buttons but no song blocks, followed by the same command
  // buttons as the home page.
  std::string accompany;
  for (int n = 1; n <= 3; ++n)
    accompany += "<button id=\"btnAdd" + std::to_string(n) + "\">add library song " +
                 std::to_string(n) + "</button>\n";
  accompany += "<button id=\"btnPlay\">play the local file</button>\n" + CommandButtons(songs);
  return {
      {"/static/default.htm", Page(accompany)},
      {"/n8/html/home.html", Page(home + CommandButtons(songs))},
      {"/n8/singer/index/1.html",
       Page("<a id=\"join1\">音乐人加入</a><a id=\"join2\">音乐人加入</a>\n")},
      {"/n8/singer/home/1.html",
       Page("<ul><li><a> MV </a></li><li><a>MV more</a></li><li><span>MV</span></li><li></li>"
            "</ul>\n<div class=\"sng_mv smv2\">videos</div><div class=\"sng_mv\">kept</div>\n")},
  };
}

}  // namespace peers
