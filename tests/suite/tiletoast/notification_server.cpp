#include "tests/suite/tiletoast/notification_server.h"

namespace tiletoast_test {
namespace {

// Run exports the first interface of this data, so the Notify signature here must match the format
// string that Notify unpacks.
constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.freedesktop.Notifications'>"
    "    <method name='Notify'>"
    "      <arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "      <arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "      <arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "      <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "      <arg type='u' direction='out'/>"
    "    </method>"
    "    <method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "    <method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "    <method name='GetServerInformation'>"
    "      <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "      <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "    </method>"
    "  </interface>"
    "</node>";

}  // namespace

bool NotificationServer::Start() {
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  // Run sets state_ under mutex_ and notifies whether it claimed the name or gave up, so this wait
  // ends in both cases; a failed start still leaves a thread for Stop to join.
  changed_.wait(lock, [this] { return state_ != State::kStarting; });
  return state_ == State::kServing;
}

void NotificationServer::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Clearing held_ releases a Notify blocked in its wait; without it the loop could not return
    // from that callback and join would never finish.
    held_ = false;
    // loop_ is null before Run publishes it and after the loop ends; quitting under mutex_ keeps
    // Run from clearing and unreffing it meanwhile.
    if (loop_) {
      g_main_loop_quit(loop_);
    }
  }
  changed_.notify_all();
  thread_.join();
}

void NotificationServer::Run() {
  GMainContext* context = g_main_context_new();
  // The context becomes the thread default before the connection and registration exist, so their
  // callbacks run only where the loop below runs it, on this thread.
  g_main_context_push_thread_default(context);
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  guint registration = 0;
  bool serving = false;
  // A new, unshared connection to the session bus address; any failure here leaves connection null
  // and the state kFailed.
  if (char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  if (connection && node) {
    // Static because the vtable must outlive the registration; it handles method calls only, with
    // no property getter or setter.
    static const GDBusInterfaceVTable vtable = {
        &NotificationServer::OnMethodCall, nullptr, nullptr, {}};
    registration =
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Claims the name with a 5000 ms timeout; a failed or timed-out call leaves reply null and
    // serving false.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
      serving = registration != 0 && result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
    }
  }
  // The loop is created even on failure, so loop_ and the state are published together and
  // teardown needs no special case.
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  {
    std::lock_guard lock(mutex_);
    loop_ = loop;
    state_ = serving ? State::kServing : State::kFailed;
  }
  changed_.notify_all();
  if (serving) {
    g_main_loop_run(loop);
  }
  {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }
  g_main_loop_unref(loop);
  if (connection) {
    if (registration) {
      g_dbus_connection_unregister_object(connection, registration);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  if (node) {
    g_dbus_node_info_unref(node);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

void NotificationServer::OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  const std::string name = method;
  if (name == "Notify") {
    static_cast<NotificationServer*>(self)->Notify(parameters, invocation);
  } else if (name == "GetCapabilities") {
    // The array ends in nullptr, as the ^as format expects.
    const char* capabilities[] = {"body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "test", "skyramp", "1", "1.2"));
  } else {
    // CloseNotification and any other method get an empty reply rather than an error.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void NotificationServer::Notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
  NotifyCall call;
  const char* application = nullptr;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  GVariantIter* actions = nullptr;
  GVariantIter* hints = nullptr;
  // The &s formats borrow strings from parameters, so they are copied into call; the as and a{sv}
  // parts come back as new iterators that must be freed.
  g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &application, &call.replaces, &icon, &summary,
                &body, &actions, &hints, &call.timeout);
  call.application = application;
  call.icon = icon;
  call.summary = summary;
  call.body = body;
  const char* action = nullptr;
  while (g_variant_iter_next(actions, "&s", &action)) {
    call.actions.emplace_back(action);
  }
  g_variant_iter_free(actions);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
    // Printing without type annotations gives a string as 'skyramp' and a boolean as true, the
    // form tests compare in hints.
    char* printed = g_variant_print(value, FALSE);
    call.hints[key] = printed;
    g_free(printed);
    g_variant_unref(value);
  }
  g_variant_iter_free(hints);

  {
    std::unique_lock lock(mutex_);
    // A call naming an id to replace gets that same id back; otherwise the counter is bumped
    // first, so the first new notification gets 1 and a later call with replaces 1 gets 1 again.
    call.answered = call.replaces != 0 ? call.replaces : ++next_id_;
    // The call is recorded and announced before any hold, so WaitForCalls sees it while the reply
    // is withheld.
    calls_.push_back(call);
    changed_.notify_all();
    // While held_ is set this blocks the server thread inside the callback, so no further call is
    // dispatched until HoldReplies(false) or Stop clears it.
    changed_.wait(lock, [this] { return !held_ || !loop_; });
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.answered));
}

}  // namespace tiletoast_test
