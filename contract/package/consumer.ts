// A site's module using the package as an author installs it: the helper, the types and the
// stand-in, each through the package's own exports.
import { atelier, errorKind, fs, listen, openDialog, path } from "@orvanel/site";
import type { AtelierOutcome, DownloadAnswer, ErrorKind, JobEvent } from "@orvanel/site";
import type { OrvanelIpc, ToolId } from "@orvanel/site/types";
import { installStandIn } from "@orvanel/site/standin";

export async function exportNotes(folder: string): Promise<string> {
  const standIn = installStandIn({ files: { [`${folder}/a.md`]: "# A" }, picks: [folder], slow: { download: 10 } });
  const ipc: OrvanelIpc | undefined = window.__ovIpc;
  const tool: ToolId = "pandoc";
  const seen: JobEvent[] = [];
  const stop = listen("atelier_download", (event) => {
    if (event.phase === "progress") seen.push(event);
  });
  const picked: string | null = await openDialog({ directory: true, default_path: folder });
  const names: string[] = (await fs.readDir(folder)).map((entry) => entry.name);
  const joined: string = await path.join(folder, "out");
  const outcome: AtelierOutcome<DownloadAnswer> = await atelier("atelier_download", { dir: folder, url: "https://example.org/a.pdf" });
  const converted = await atelier("atelier_convert", { source: `${folder}/a.md`, output: `${folder}/a.md`, format: "html" });
  const kind: ErrorKind = converted.error !== undefined ? errorKind({ error: converted.error, ok: false }) : "other";
  stop();
  standIn?.uninstall?.();
  return [ipc ? "ipc" : "", tool, picked, names.join(","), joined, outcome.answer?.name, kind, seen.length].join(" ");
}
