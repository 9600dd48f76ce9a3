#include "daemon/startup.h"

#include "async/event_loop.h"
#include "async/notifier.h"
#include "async/timeout.h"
#include "bridge/cluster_routes.h"
#include "bridge/router.h"
#include "browser/viewer_server.h"
#include "cluster/discovery.h"
#include "cluster/snapshot.h"
#include "cluster/sync_loop.h"
#include "core/folders.h"
#include "daemon/api_token.h"
#include "daemon/default_agents.h"
#include "daemon/listener.h"
#include "daemon/pid_file.h"
#include "identity/key_store.h"
#include "learning/review.h"
#include "memory/sqlite_backend.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system.h"
#include "providers/builtin_providers.h"
#include "support/log.h"
#include "support/scope_exit.h"
#include "support/text.h"
#include "tools/builtin_tools.h"
#include "voice/service.h"
#include "voice/speech_engine.h"

namespace orva {
namespace {

/// Owns the services. Each step builds on what the steps before it have left in the members. Nobody is
/// served until the last one, so the steps may block.
class Daemon {
public:
    explicit Daemon(std::uint16_t port) : port_(port) {}

    Task<Result<>> run() {
        CO_TRY(check_other_instances(port_));
        log_info("Iniciando ORVA HTTP Server en puerto {}...", port_);
        close_folders_to_others();
        clear_what_killed_writers_left();
        register_builtin_providers(runtime_.providers);
        co_await open_memory();
        review_finished_turns();
        open_session_store();
        co_await restore_sessions();
        open_default_workspace();
        co_await start_browser_service();
        credentials_.auth_token = load_or_create_token();
        start_viewer();
        co_await load_credentials();
        co_await start_cluster();
        register_tools();
        register_speech_engine();
        build_bridge_state();
        Router router = build_router(*bridge_);
        add_cluster_routes(router, *cluster_);
        listen_for_termination();
        HttpServer server = CO_TRY(bind_listener(port_, credentials_.auth_token.has_value()));
        log_info("ORVA Daemon escuchando en http://localhost:{}...", server.address().port);
        record_process(server.address().port);
        co_await race(server.serve(std::move(router)), termination());
        co_await shut_down();
        co_return Result<>();
    }

private:
    static void close_folders_to_others() {
        if (const std::size_t closed = make_folders_private(); closed > 0) {
            log_info(
                "[daemon] Archivos y carpetas de ORVA que otras cuentas de este equipo podían abrir: {}. "
                "Ahora solo tú puedes abrirlos.",
                closed);
        }
    }

    /// Before this daemon writes anything itself; what running siblings still write stays.
    static void clear_what_killed_writers_left() {
        const std::size_t removed = clear_abandoned_temporaries() +
                                    remove_abandoned_incoming_databases(system_temporary_folder()) +
                                    remove_abandoned_incoming_databases(profile_orva_dir());
        if (removed > 0) {
            log_info("[daemon] Archivos a medio escribir que dejó un proceso interrumpido: {}. Borrados.",
                     removed);
        }
    }

    Task<> open_memory() {
        const Path path = memory_db_path();
        auto opened = co_await open_memory_db(path);
        if (!opened) {
            co_return log_error("[warn] Failed to initialize SQLite memory backend: {}", opened.error());
        }
        memory_ = *std::move(opened);
        runtime_.memory_backends.push_back(memory_);
        log_error("[runtime] SQLite memory backend registered at '{}'", path);
    }

    void review_finished_turns() {
        runtime_.review_turn = [this](std::vector<Message> history, std::string session_id) {
            spawn_detached(
                run_background_review(std::move(history), std::move(session_id), runtime_.providers));
        };
    }

    void open_session_store() {
        const Path path = daemon_db_path(port_);
        if (auto opened = sqlite_storage_open({.path = path})) {
            storage_ = *std::move(opened);
            log_info("[daemon] Storage SQLite en: {}", path);
        } else {
            log_info("[daemon] AVISO: storage SQLite NO disponible ({}).", opened.error());
            log_info("[daemon] Continuando en modo MEMORIA: los datos NO persistirán al salir.");
            log_info("[daemon] Verificá la ruta y permisos de: {}", path);
        }
    }

    Task<> restore_sessions() {
        sessions_.emplace(runtime_, event_bus_, storage_);
        co_await sessions_->restore_sessions();
    }

    void open_default_workspace() {
        const Path folder = current_folder().value_or(".");
        const std::string name =
            folder.has_filename() && folder != "." ? to_utf8(folder.filename()) : "default";
        log_info("Workspace '{}' abierto en {}", runtime_.workspaces.register_workspace(name, folder).id,
                 folder);
    }

    Task<> start_browser_service() {
        constexpr auto lazy_notice = "[browser] Modo lazy: Chromium se lanzará bajo demanda.";
        log_info(lazy_notice);
        if (!wants_auto_launch()) {
            // Again, and on purpose: a lazy start shows the line twice.
            log_info(lazy_notice);
        } else if (const auto launched = co_await browser_.ensure_browser_locked()) {
            log_info("[browser] Auto-launch: Chromium lanzado al arrancar.");
        } else {
            log_error("[browser] Auto-launch falló (el browser seguirá bajo demanda): {}", launched.error());
        }
    }

    /// Once the owner's token is known, which the viewer asks for as the owner's routes do: also after the
    /// token was replaced, or authentication turned off.
    void start_viewer() {
        const std::string setting = get_env("ORVA_BROWSER_PORT").value_or("");
        const auto port = parse_integer<std::uint16_t>(setting);
        if (!port) {
            return log_error("[browser] ORVA_BROWSER_PORT ignorado: '{}' no es un puerto de 0 a 65535; el "
                             "WebSocket del navegador no se abre",
                             setting);
        }
        spawn_detached(ws_server_task(
            browser_, *port,
            [this](const std::optional<std::string>& token) {
                return !credentials_.auth_token ||
                       (token && credentials_.recognise(*token).token == TokenClass::Api);
            },
            credentials_.withdrawn));
    }

    Task<> load_credentials() {
        co_await identity_.owner.remember_the_owner();
        co_await credentials_.derive_from_master_key();
        co_await credentials_.devices.load();
    }

    Task<> start_cluster() {
        const auto joined = co_await load_join_credentials();
        if (!credentials_.node_token) adopt_join_credentials(joined);
        const auto master_url = joined ? std::optional(joined->master_url) : std::nullopt;
        const PeerInfo me = build_local_peer_info(port_, co_await local_capabilities());
        cluster_.reset(new ClusterState{
            .sessions = *sessions_,
            .credentials = credentials_,
            .peers = PeerTable(me, master_url),
            .db_path = daemon_db_path(port_),
            .joined = joined,
        });
        if (listens_only_on_loopback()) {
            // Nobody on the network could reach the address that a beacon would announce.
            log_info("[cluster] Solo en loopback (ORVA_BIND): sin beacons UDP");
            cluster_->peers.refresh();
        } else {
            start_beacons(*cluster_);
        }
        spawn_detached(cluster_sync_loop(*cluster_));
    }

    void adopt_join_credentials(const std::optional<JoinCredentials>& joined) {
        if (!joined)
            return log_error("[daemon] Sin master key — sync nodo→nodo deshabilitado (wizard mode).");
        log_error("[daemon] Kiosk unido a {} (join.json) — sync con node_token activo.", joined->master_url);
        credentials_.node_token = joined->node_token;
        credentials_.owner_hash = joined->owner_hash;
    }

    void register_tools() {
        register_builtin_tools(runtime_.tools, {.runtime = runtime_,
                                                .storage = ToolStorage(storage_),
                                                .memory = memory_,
                                                .proposals = proposals_,
                                                .browser = browser_});
        log_info("[daemon] Registry de producción: tool browser REAL (9 acciones) conectada al executor "
                 "(Chromium lazy).");
    }

    void register_speech_engine() {
        log_error(
            "[tts] Sin ejecutor del daemon — registrado fallback al arrancar (edge-tts CLI si existe).");
        speech_.emplace();
    }

    void build_bridge_state() {
        bridge_.reset(new BridgeState{
            .session_manager = *sessions_,
            .credentials = credentials_,
            .browser = browser_,
            .voice_service = voice_,
            .tts_executor = *speech_,
            .memory = memory_,
            .proposals = proposals_,
            .identity = identity_,
            .files = files_,
            .terminal = terminal_,
            .pipelines = pipelines_,
            .provider_keys = provider_keys_,
            .conversation_index = conversation_index_,
            .agents = load_default_agents(),
            .sync_trigger = [this] { cluster_->sync_trigger.send(); },
        });
    }

    /// Until now, such a request ends the process at once, before it has written its PID file; a browser that
    /// it has launched ends with it.
    void listen_for_termination() {
        on_termination_request([this, loop = EventLoop::current().handle()] {
            loop.post([this] {
                termination_requested_ = true;
                termination_requests_.notify();
            });
        });
    }

    Task<> termination() {
        while (!termination_requested_) co_await termination_requests_.wait();
    }

    /// Leaves what `orvad stop` would: no browser and no PID file.
    Task<> shut_down() {
        co_await browser_.close();
        std::ignore = remove_file(pid_file_path(port_));
    }

    void record_process(std::uint16_t bound_port) const {
        const auto written = write_pid_file(pid_file_path(port_), bound_port, storage_ ? "sqlite" : "memory");
        if (!written) log_error("[daemon] No se pudo escribir el archivo PID: {}", written.error());
    }

    /// As it was asked for, and so as the daemon's files are named: possibly 0.
    const std::uint16_t port_;

    AgentRuntime runtime_;
    EventBus event_bus_;
    std::shared_ptr<SqliteMemoryBackend> memory_;  ///< Null when it could not be opened.
    std::shared_ptr<SessionStorage> storage_;      ///< Null in memory-only mode.
    std::optional<SessionManager> sessions_;
    BrowserService browser_{port_};
    VoiceService voice_;
    std::optional<EdgeTtsFallback> speech_;
    ProposalStore proposals_{proposals_path()};
    Credentials credentials_;
    IdentityServices identity_{credentials_};
    WorkspaceFiles files_;
    Terminal terminal_;
    PipelineStore pipelines_{pipelines_path()};
    ProviderKeys provider_keys_{runtime_.providers};
    ConversationIndex conversation_index_{index_db_path()};
    std::unique_ptr<ClusterState> cluster_;
    std::unique_ptr<BridgeState> bridge_;
    bool termination_requested_ = false;
    Notifier termination_requests_;
};

}  // namespace

Result<> run_daemon(std::uint16_t port) {
    EventLoop loop;
    Daemon daemon(port);
    // The tasks that the steps have started unwind while their services are still there.
    const ScopeExit end_tasks([&loop] { loop.end_tasks(); });
    return loop.run(daemon.run());
}

}  // namespace orva
