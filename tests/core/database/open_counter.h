#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/zx81/paths.h"

namespace brannoc::testing {

// How often each of the files was opened while run() ran, from inotify's events. The
// folder is watched too: inotify merges an event into an identical one just before it, and
// the folder's events between a file's own keep two opens in a row apart.
inline std::map<std::string, int> OpensDuring(const std::string& dir, const std::vector<std::string>& names,
                                       const std::function<void()>& run) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
  std::map<int, std::string> watched;
  for (const std::string& name : names) watched[::inotify_add_watch(watch, JoinPath(dir, name).c_str(), IN_OPEN)] = name;
  run();
  std::map<std::string, int> opens;
  alignas(inotify_event) char buffer[64 * 1024];
  ssize_t got = 0;
  while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (const auto file = watched.find(event->wd); file != watched.end()) ++opens[file->second];
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return opens;
}

}  // namespace brannoc::testing
