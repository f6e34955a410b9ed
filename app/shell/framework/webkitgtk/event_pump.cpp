#include "framework/webkitgtk/event_pump.hpp"

#include <malloc.h>

#include "framework/webkitgtk/main_thread.hpp"

namespace tessellor::framework::webkitgtk {
namespace {

// The same function for every batch, which arrives as JSON text: the page
// compiles the function once, and JSON.parse reads a batch about twice as
// fast as the script parser reads it written out as a literal.
const std::string dispatch_function = "window.dispatchEvent(new CustomEvent(\"" +
                                      std::string(page_event_name) + "\",{detail:JSON.parse(batch)}));";

// A backlog at least this large has spread freed blocks over the arenas of
// the threads that queued it, where the allocator keeps them; once the
// page has caught up they are handed back to the system.
constexpr std::size_t backlog_worth_returning = 1 << 20;

void return_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

bool is_text(std::string_view bytes) {
  return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

}  // namespace

Result<void> EventPump::emit(std::string_view event, std::string payload_json) {
  // JSON text is UTF-8; anything else could not travel to the page as a
  // string, and would spoil the batch it joined.
  if (!is_text(event) || !is_text(payload_json)) return fail("an event's name and payload must be UTF-8 text");
  // A sender that outruns the page waits here for room; the window's own
  // thread never does, as it is the one that makes room.
  if (!g_main_context_is_owner(g_main_context_default())) queue_.wait_for_room();
  if (queue_.push(event, payload_json)) post_to_main([this] { drain(); });
  return {};
}

void EventPump::drain() {
  const std::string batch = queue_.take_batch();
  if (batch.empty()) {
    if (queue_.take_peak_pending() >= backlog_worth_returning) return_free_memory();
    return;
  }
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "batch", g_variant_new_take_string(g_strndup(batch.data(), batch.size())));
  // The call takes a reference of its own and leaves the floating one to
  // us: unsunk, every batch would stay in memory for good.
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
  webkit_web_view_call_async_javascript_function(view_, dispatch_function.data(),
                                                 static_cast<gssize>(dispatch_function.size()), arguments, nullptr,
                                                 nullptr, nullptr, &EventPump::on_called, this);
  g_variant_unref(arguments);
}

// A page that is loading or gone throws the batch away; so would a page
// that listens to nothing. Either way the next batch goes next.
void EventPump::on_called(GObject* view, GAsyncResult* result, gpointer pump) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  g_clear_error(&error);
  static_cast<EventPump*>(pump)->drain();
}

}  // namespace tessellor::framework::webkitgtk
