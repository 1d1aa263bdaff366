#pragma once
// The utility library's HTTP downloader (CHttpDownload, IHttpDownloadEvent, HttpDownloadResult,
// kMsgHttpDone and the other notices) is the updater's own: one downloader serves both programs.
#include "HttpDownload.h"
