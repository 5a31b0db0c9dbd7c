// The native build embeds dist/ as exactly three files and serves index.html under a CSP
// without 'unsafe-inline' for scripts; fail the build if the output drifts from that.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const dist = new URL('../dist/', import.meta.url).pathname;

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [relative(dist, path)];
  });
}

const problems = [];
const files = listFiles(dist).sort();
const script = files.find((f) => /^assets\/index-[\w-]{8}\.js$/.test(f));
const style = files.find((f) => /^assets\/index-[\w-]{8}\.css$/.test(f));
if (files.length !== 3 || !files.includes('index.html') || !script || !style) {
  problems.push(`expected index.html, assets/index-<hash>.js and assets/index-<hash>.css, got: ${files.join(', ')}`);
}

const html = files.includes('index.html') ? readFileSync(join(dist, 'index.html'), 'utf8') : '';
const scripts = html.match(/<script\b[^>]*>/g) ?? [];
if (scripts.length !== 1 || scripts[0] !== `<script type="module" crossorigin src="/${script}">`) {
  problems.push(`index.html must hold one module script for /${script}, found: ${scripts.join(' ')}`);
}
if (/<script\b[^>]*>[^<]+<\/script>/.test(html) || /<style\b/.test(html) || /\sstyle=/.test(html)) {
  problems.push('index.html must hold no inline script or style');
}
const links = html.match(/<link\b[^>]*>/g) ?? [];
if (links.length !== 1 || links[0] !== `<link rel="stylesheet" crossorigin href="/${style}">`) {
  problems.push(`index.html must hold one stylesheet link to /${style}, found: ${links.join(' ')}`);
}
const body = /<body>([\s\S]*)<\/body>/.exec(html)?.[1]?.trim();
if (body !== '<div id="root"></div>') problems.push(`index.html body must be only the root element, got: ${body}`);
if (!/<html lang="tr">/.test(html)) problems.push('index.html must declare lang="tr"');

if (problems.length > 0) {
  console.error('dist check failed:\n  ' + problems.join('\n  '));
  process.exit(1);
}
console.log(`dist ok: ${files.map((f) => `${f} (${statSync(join(dist, f)).size} B)`).join(', ')}`);
