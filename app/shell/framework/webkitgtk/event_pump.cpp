#include "framework/webkitgtk/event_pump.hpp"

#include "framework/webkitgtk/main_thread.hpp"

namespace tessellor::framework::webkitgtk {

Result<void> EventPump::emit(std::string_view event, std::string payload_json) {
  if (queue_.push(event, payload_json)) post_to_main([this] { drain(); });
  return {};
}

void EventPump::drain() {
  const std::string script = queue_.take_script();
  if (script.empty()) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &EventPump::on_evaluated, this);
}

void EventPump::on_evaluated(GObject* view, GAsyncResult* result, gpointer pump) {
  // A page that is loading or gone throws the batch away; so would a page
  // that listens to nothing. Either way the next batch goes next.
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  g_clear_error(&error);
  static_cast<EventPump*>(pump)->drain();
}

}  // namespace tessellor::framework::webkitgtk
