import { Match, Show, Switch } from "solid-js";
import { Health } from "./Health";
import { connect, linkError, linkStatus } from "./link";
import { notice } from "./notice";

const WSL_DOCS = "https://learn.microsoft.com/windows/wsl/";

export function App() {
  return (
    <div class="app">
      <header class="app-header">
        <h1>Tessellor</h1>
        <span id="link-status" class={`status status-${linkStatus()}`}>
          {linkStatus()}
        </span>
      </header>

      <main class="app-main">
        <Switch>
          <Match when={linkStatus() === "connecting"}>
            <p class="starting">Starting tsd</p>
          </Match>
          <Match when={linkStatus() === "ready"}>
            <Health />
          </Match>
          <Match when={linkStatus() === "down"}>
            <section class="panel down">
              <p id="exit-text" class="mono">
                {linkError()}
              </p>
              <button id="start-again" type="button" onClick={() => void connect()}>
                Start it again
              </button>
            </section>
          </Match>
        </Switch>
      </main>

      <footer class="app-footer">
        tsd runs inside WSL. <a href={WSL_DOCS}>WSL documentation</a>
      </footer>

      <Show when={notice()}>
        <div id="notice" role="status">
          {notice()}
        </div>
      </Show>
    </div>
  );
}
