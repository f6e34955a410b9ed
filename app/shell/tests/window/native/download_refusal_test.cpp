// Downloads in a real web context: whatever starts one (a menu entry, the
// page), nothing lands in the user's folders, not even a partial file.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "framework/webkitgtk/confinement.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

namespace fs = std::filesystem;

std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) found.insert(entry.path().string());
  return found;
}

struct Ended {
  bool finished = false;
  std::string destination;
};

void on_finished(WebKitDownload* download, gpointer data) {
  auto* ended = static_cast<Ended*>(data);
  ended->finished = true;
  if (const char* destination = webkit_download_get_destination(download)) ended->destination = destination;
}

// HOME and the XDG folders are the test program's own, with a Downloads
// folder named the way the desktop names it; the profile lives elsewhere.
class Downloads : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display"; }
};

TEST_F(Downloads, ADownloadStartedInTheContextWritesNoFile) {
  const fs::path home = std::getenv("HOME");
  fs::create_directories(home / "Downloads");
  fs::create_directories(std::getenv("XDG_CONFIG_HOME"));
  std::ofstream(fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  ASSERT_EQ(fs::path(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)), home / "Downloads");
  const auto before = files_under(home);
  const std::string profile = fs::temp_directory_path() / ("download-test-profile-" + std::to_string(getpid()));
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", profile.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  refuse_downloads(context);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_ref_sink(view);

  for (const char* uri : {"data:text/plain,refused%20download", "data:application/octet-stream;base64,AAECAw=="}) {
    Ended ended;
    WebKitDownload* download = webkit_web_view_download_uri(WEBKIT_WEB_VIEW(view), uri);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), &ended);
    // A download left waiting for a destination would never end.
    bool waited_too_long = false;
    const guint limit = g_timeout_add_seconds(20, [](gpointer flag) {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &waited_too_long);
    while (!ended.finished && !waited_too_long) g_main_context_iteration(nullptr, TRUE);
    if (!waited_too_long) g_source_remove(limit);
    EXPECT_TRUE(ended.finished) << uri << ": the download never ended";
    g_signal_handlers_disconnect_by_data(download, &ended);
    g_object_unref(download);
    EXPECT_EQ(ended.destination, "") << uri;
    EXPECT_EQ(files_under(home), before) << uri;
  }

  g_object_unref(view);
  g_object_unref(context);
  fs::remove_all(profile);
}

}  // namespace
}  // namespace tessellor::framework::webkitgtk

