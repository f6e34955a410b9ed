// tsd's health report: its own version, the WSL distribution it runs in
// and the versions of the programs it drives.

import { For, Show, createSignal } from "solid-js";
import { errorText } from "./error-text";
import { callDaemon } from "./link";

type HealthReport = {
  kind: "health";
  version: string;
  distro: string | null;
  pi: string | null;
  claude: string | null;
  vesk: string | null;
};

const TOOLS = ["pi", "claude", "vesk"] as const;

export function Health() {
  const [report, setReport] = createSignal<HealthReport>();
  const [failure, setFailure] = createSignal("");

  // Mounted only while the link is ready, so each start asks once.
  callDaemon<HealthReport>("health", null, "health").then(setReport, (err: unknown) =>
    setFailure(errorText(err)),
  );

  return (
    <section id="health" class="panel">
      <h2>Health</h2>
      <Show
        when={report()}
        fallback={
          <Show when={failure()} fallback={<p class="muted">Checking health</p>}>
            <p id="health-failure" class="muted">
              The health check failed: {failure()}
            </p>
          </Show>
        }
      >
        {(r) => (
          <dl class="facts">
            <dt>tsd</dt>
            <dd id="health-version" class="mono">
              {r().version}
            </dd>
            <dt>Distribution</dt>
            <Show
              when={r().distro}
              fallback={
                <dd id="health-distro" class="muted">
                  none named
                </dd>
              }
            >
              {(distro) => <dd id="health-distro">{distro()}</dd>}
            </Show>
            <For each={TOOLS}>
              {(tool) => (
                <>
                  <dt>{tool}</dt>
                  <Show
                    when={r()[tool]}
                    fallback={
                      <dd id={`health-${tool}`} class="muted">
                        not found
                      </dd>
                    }
                  >
                    {(version) => (
                      <dd id={`health-${tool}`} class="mono">
                        {version()}
                      </dd>
                    )}
                  </Show>
                </>
              )}
            </For>
          </dl>
        )}
      </Show>
    </section>
  );
}
