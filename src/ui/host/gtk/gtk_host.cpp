#include "ui/host/gtk/gtk_host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "core/fs.h"
#include "core/json.h"
#include "base/log.h"
#include "ui/host/gtk/boot_backdrop.h"
#include "ui/host/gtk/file_dialog.h"
#include "ui/host/gtk/script_dialog.h"
#include "ui/host/window_size.h"

namespace jev {
namespace {

static_assert(static_cast<int>(WindowEdge::NorthWest) == GDK_WINDOW_EDGE_NORTH_WEST);
static_assert(static_cast<int>(WindowEdge::North) == GDK_WINDOW_EDGE_NORTH);
static_assert(static_cast<int>(WindowEdge::NorthEast) == GDK_WINDOW_EDGE_NORTH_EAST);
static_assert(static_cast<int>(WindowEdge::West) == GDK_WINDOW_EDGE_WEST);
static_assert(static_cast<int>(WindowEdge::East) == GDK_WINDOW_EDGE_EAST);
static_assert(static_cast<int>(WindowEdge::SouthWest) == GDK_WINDOW_EDGE_SOUTH_WEST);
static_assert(static_cast<int>(WindowEdge::South) == GDK_WINDOW_EDGE_SOUTH);
static_assert(static_cast<int>(WindowEdge::SouthEast) == GDK_WINDOW_EDGE_SOUTH_EAST);

// The page's messages go to this handler as "NAME:[JSON arguments]" and are
// answered with the JSON text of the result.
constexpr const char* kHandler = "jev";
// Where a page loaded from text lives, so it still has a file: origin (and
// with it local storage) when the page file could not be written.
constexpr const char* kInlinePageURL = "file:///jev-launcher/index.html";

std::string bridgeScript(const std::vector<std::string>& names) {
  std::string list = "[";
  for (size_t i = 0; i < names.size(); ++i) list += (i ? "," : "") + jsonString(names[i]);
  list += "]";
  return R"JS((function () {
  var handler = window.webkit.messageHandlers.)JS" +
         std::string(kHandler) + R"JS(;
  )JS" + list +
         R"JS(.forEach(function (name) {
    window[name] = function () {
      var message;
      try {
        message = name + ':' + JSON.stringify(Array.prototype.slice.call(arguments));
      } catch (e) {
        return Promise.reject(e);
      }
      return handler.postMessage(message).then(function (r) { return JSON.parse(r); });
    };
  });
})();)JS";
}

std::string withoutFragment(std::string_view uri) { return std::string(uri.substr(0, uri.find('#'))); }

class GtkHost : public Host {
 public:
  GtkHost(GtkWidget* window, WebKitWebView* view, GtkWidget* backdrop, WebKitUserContentManager* ucm,
          WindowServices services, std::vector<const char*> engineEnv)
      : window_(window),
        view_(view),
        backdrop_(backdrop),
        ucm_(ucm),
        services_(std::move(services)),
        engineEnv_(std::move(engineEnv)) {
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
    g_signal_connect(ucm_, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                     G_CALLBACK(onScriptMessage), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), window_);
    // Ctrl+C, a session ending or a test harness: close as the window's button would.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signalSources_.push_back(g_unix_signal_add(sig, onSignal, this));
  }

  ~GtkHost() override {
    for (guint id : signalSources_) g_source_remove(id);
    {
      std::lock_guard lock(queueMu_);
      if (idleSource_) g_source_remove(idleSource_);
      idleSource_ = 0;
      queue_.clear();
    }
    if (window_) gtk_widget_destroy(window_);
    g_object_unref(ucm_);
  }

  void* windowHandle() override { return window_; }

  void namesChanged(const std::vector<std::string>& names) override {
    webkit_user_content_manager_remove_all_scripts(ucm_);
    WebKitUserScript* script = webkit_user_script_new(bridgeScript(names).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm_, script);
    webkit_user_script_unref(script);
  }

  void navigate(const std::string& url) override {
    pageURL_ = withoutFragment(url);
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void loadHTML(const std::string& html) override {
    pageURL_ = kInlinePageURL;
    webkit_web_view_load_html(view_, html.c_str(), kInlinePageURL);
  }

  void evaluate(const std::string& js) override {
    if (!view_) return;  // the window has closed
    // A script run before the page has loaded would land in the blank
    // document and be lost.
    if (!pageReady_) {
      early_.push_back(js);
      return;
    }
    webkit_web_view_evaluate_javascript(view_, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  void dispatch(std::function<void()> fn) override {
    std::lock_guard lock(queueMu_);
    queue_.push_back(std::move(fn));
    if (!idleSource_) idleSource_ = g_idle_add(onIdle, this);
  }

  void run() override {
    running_ = true;
    gtk_main();
    running_ = false;
  }

  void close() override {
    // After the reply to the page's call has gone out.
    dispatch([this] {
      if (window_) gtk_window_close(GTK_WINDOW(window_));
    });
  }

  void minimize() override {
    if (window_) gtk_window_iconify(GTK_WINDOW(window_));
  }

  void toggleMaximize() override {
    if (!window_) return;
    if (gtk_window_is_maximized(GTK_WINDOW(window_)))
      gtk_window_unmaximize(GTK_WINDOW(window_));
    else
      gtk_window_maximize(GTK_WINDOW(window_));
  }

  void startDrag() override {
    if (!window_) return;
    Press p = currentPress();
    gtk_window_begin_move_drag(GTK_WINDOW(window_), p.button, p.x, p.y, p.time);
  }

  std::string pickFile(const std::string& label, const std::vector<std::string>& patterns) override {
    return window_ ? runOpenDialog(GTK_WINDOW(window_), label, patterns) : "";
  }

  void startResize(int edge) override {
    auto e = edgeForHitTest(edge);
    if (!e || !window_) return;
    Press p = currentPress();
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), static_cast<GdkWindowEdge>(*e), p.button, p.x, p.y, p.time);
  }

 private:
  // The mouse press a drag or resize started from: the page asks for them
  // from its mousedown handler, after GTK has delivered the press.
  struct Press {
    int button = 1;
    int x = 0;
    int y = 0;
    guint32 time = GDK_CURRENT_TIME;
  };

  Press currentPress() {
    if (lastPress_) return *lastPress_;
    Press p;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
      gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
    return p;
  }

  static void onDestroy(GtkWidget*, gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    h->window_ = nullptr;
    h->view_ = nullptr;
    if (h->running_) gtk_main_quit();
  }

  static gboolean onSignal(gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    if (h->window_) gtk_window_close(GTK_WINDOW(h->window_));
    return G_SOURCE_CONTINUE;
  }

  static gboolean onIdle(gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(h->queueMu_);
      batch.swap(h->queue_);
      h->idleSource_ = 0;
    }
    for (auto& fn : batch) fn();
    return G_SOURCE_REMOVE;
  }

  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    if (!jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(reply, "消息格式错误");
      return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    std::string message(raw);
    g_free(raw);
    size_t colon = message.find(':');
    std::string_view text = message;
    // The reply is kept until the call answers, at once or after background work.
    webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    h->call(text.substr(0, colon), colon == std::string::npos ? "[]" : text.substr(colon + 1),
            [reply, context](CallReply r) {
              if (r.rejected) {
                webkit_script_message_reply_return_error_message(reply, r.text.c_str());
              } else {
                JSCValue* answer = jsc_value_new_string(context, r.text.c_str());
                webkit_script_message_reply_return_value(reply, answer);
                g_object_unref(answer);
              }
              g_object_unref(context);
              webkit_script_message_reply_unref(reply);
            });
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
      h->pageReady_ = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      // The web and network processes run: the start-up variables have done
      // their work.
      for (const char* name : h->engineEnv_) g_unsetenv(name);
      h->engineEnv_.clear();
      h->pageReady_ = true;
      h->loadedOnce_ = true;
      if (h->backdrop_) {
        // A moment for the page's first frame to be drawn under it.
        g_timeout_add(
            150,
            [](gpointer w) {
              gtk_widget_destroy(GTK_WIDGET(w));
              g_object_unref(w);
              return G_SOURCE_REMOVE;
            },
            g_object_ref(h->backdrop_));
        h->backdrop_ = nullptr;
      }
      auto early = std::move(h->early_);
      h->early_.clear();
      for (const auto& js : early) h->evaluate(js);
    }
  }

  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    if (!h->loadedOnce_) {
      if (h->services_.fatal)
        h->services_.fatal("无法显示窗口: WebKitGTK 网页进程无法启动，请检查 libwebkit2gtk-4.1 的安装");
      h->close();
      return;
    }
    logLine(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "网页进程内存超限，重新加载页面"
                                                               : "网页进程意外退出，重新加载页面");
    webkit_web_view_reload(view);
  }

  // No default menu (reload, inspect element) in the launcher's window.
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
  }

  // The window shows the launcher's page only: the bound functions are
  // defined in every page it shows. Links the user follows to the web open
  // in the desktop's browser instead.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* h = static_cast<GtkHost*>(self);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (withoutFragment(uri) == h->pageURL_ || uri == "about:blank" || uri == "about:srcdoc"))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action) && h->services_.openExternal) h->services_.openExternal(uri);
    return TRUE;
  }

  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    if (event->type == GDK_BUTTON_PRESS)
      h->lastPress_ = Press{static_cast<int>(event->button), static_cast<int>(event->x_root),
                            static_cast<int>(event->y_root), event->time};
    return FALSE;
  }

  GtkWidget* window_;
  WebKitWebView* view_;
  GtkWidget* backdrop_;  // until the page has loaded
  WebKitUserContentManager* ucm_;
  WindowServices services_;
  std::vector<const char*> engineEnv_;  // set for the engine's start, until its first load finishes
  std::string pageURL_;
  bool pageReady_ = false;
  bool loadedOnce_ = false;
  bool running_ = false;
  std::vector<std::string> early_;
  std::optional<Press> lastPress_;
  std::vector<guint> signalSources_;

  std::mutex queueMu_;
  std::deque<std::function<void()>> queue_;
  guint idleSource_ = 0;
};

// The web engine gives up with a fatal GLib error when, for one, its web
// process cannot start. Say so plainly, where the user looks, and exit 1
// instead of dumping core.
void onGLibMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer services) {
  if (level & G_LOG_LEVEL_ERROR) {
    auto* s = static_cast<const WindowServices*>(services);
    if (s->fatal) s->fatal(std::string("无法显示窗口: WebKitGTK 网页引擎出错: ") + (message ? message : ""));
    std::_Exit(1);
  }
  g_log_default_handler(domain, level, message, nullptr);
}

// Page storage and caches where the program asked for them.
WebKitWebContext* newWebContext(const std::string& base) {
  if (base.empty()) return webkit_web_context_new();
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", joinPath(base, "data").c_str(), "base-cache-directory",
                                      joinPath(base, "cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return ctx;
}

// GDK probes OpenGL while it opens the display, and the web process sets up
// its GPU renderer, each loading the whole GL driver stack (a quarter of a
// second or more) before anything is drawn. The window draws with cairo and
// the page without GPU compositing, so both are told to skip it, unless the
// user has chosen otherwise. Returns the variables set here: they are taken
// back once the web engine's processes run, so the game and programs the
// launcher opens do not inherit them.
std::vector<const char*> withoutGL() {
  std::vector<const char*> set;
  for (auto [name, value] : {std::pair{"GDK_GL", "disable"}, std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}) {
    if (g_getenv(name)) continue;
    g_setenv(name, value, FALSE);
    set.push_back(name);
  }
  return set;
}

// The web view of the page, with its own context, content manager and
// settings; null when the web engine cannot be used. Making it starts the
// engine's network and web processes, which take longer to get going than
// anything else in the start-up.
GtkWidget* newPageView(const WindowServices& services, WebKitUserContentManager* ucm, const GdkRGBA& background) {
  WebKitWebContext* ctx = newWebContext(services.storageDir);
  // One local page and nothing to browse: no memory cache of other pages,
  // no page cache for going back.
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandler, nullptr);
  WebKitSettings* settings = webkit_settings_new();
  // Software rendering without compositing: about a third less memory in the
  // web process, and nothing in the page needs more.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The page plays no sound or video: the web process need not set up the
  // media framework.
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Diagnostics: the page's console lines (and its script errors) into the log.
  if (const char* c = std::getenv("JEV_PAGE_CONSOLE"); c && *c == '1')
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(ctx);
  if (view) webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  return view;
}

}  // namespace

Result<std::unique_ptr<Host>> openGtkWindow(const std::string& title, WindowServices services) {
  std::vector<const char*> engineEnv = withoutGL();
  if (!gtk_init_check(nullptr, nullptr)) {
    for (const char* name : engineEnv) g_unsetenv(name);
    return Error("无法打开窗口: 没有可用的图形显示（请检查 DISPLAY 或 WAYLAND_DISPLAY）");
  }

  // The handler outlives any one window: it keeps its own copy.
  g_log_set_default_handler(onGLibMessage, new WindowServices(services));

  // The view first: its processes start while the window is made and drawn.
  const GdkRGBA background = pageBackground(services.lightTheme);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  GtkWidget* view = newPageView(services, ucm, background);
  if (!view) {
    g_object_unref(ucm);
    for (const char* name : engineEnv) g_unsetenv(name);
    return Error("无法打开窗口: 未检测到可用的 WebKitGTK 网页引擎（请安装 libwebkit2gtk-4.1）");
  }

  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle screen{0, 0, 1920, 1080};
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  WindowSize size = windowSize(screen.width, screen.height);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Until the page has drawn, the window shows the page's background rather
  // than the desktop theme's.
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* colour = gdk_rgba_to_string(&background);
  std::string rule = std::string("window { background-color: ") + colour + "; }";
  g_free(colour);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  GtkWidget* backdrop = newBootBackdrop(services.lightTheme);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), backdrop);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), backdrop, TRUE);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  // The boot screen's first frame is drawn now, while the web engine's
  // processes start.
  gtk_widget_show_all(window);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);

  auto host = std::make_unique<GtkHost>(window, WEBKIT_WEB_VIEW(view), backdrop, ucm, std::move(services),
                                        std::move(engineEnv));
  gtk_widget_grab_focus(view);
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace jev
